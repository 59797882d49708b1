"""Implicit modelling of geological layers from numpy arrays.

    import numpy as np, lithra
    section = lithra.implicit_cross_section(
        box=[[0, 0], [2000, 1000]], faults=[[[900, 0], [1100, 1000]]],
        points=xy, horizons=ids, thicknesses=[200, 200])
    field = section.values_on_grid((200, 100))

Horizons are numbered from the top one (0) down; ``thicknesses[k]`` is the
thickness of the unit between horizons k and k + 1. The field is 0 on the
top horizon and grows upwards: horizon k lies at ``-sum(thicknesses[:k])``
(``model.horizon_values``). Errors of the library arrive as ``lithra.Error``
(a RuntimeError) with the library's message.

Long operations draw a progress bar on stderr once they have lasted half a
second; ``lithra.set_progress_callback(f)`` replaces it with ``f(task,
fraction)``, ``lithra.set_progress_callback(None)`` silences it.
"""

import atexit
import sys
import time

from ._lithra import (
    Error,
    ImplicitCrossSection,
    ImplicitStructuralModel,
    Section,
    set_log_level,
    set_progress_callback,
)

__all__ = [
    "Error",
    "ImplicitCrossSection",
    "ImplicitStructuralModel",
    "ProgressBar",
    "Section",
    "implicit_cross_section",
    "implicit_structural_model",
    "set_log_level",
    "set_progress_callback",
]


def implicit_cross_section(box, faults, points, horizons, thicknesses, weights=None,
                           edge_length=None, smoothing=None, orientation_points=None,
                           orientation_normals=None, orientation_weight=1.0):
    """An implicit cross-section of a box cut by faults.

    box: (2, 2) lowest then highest corner. faults: list of (k, 2) polylines
    (they may end inside the box). points: (n, 2) data points; horizons: (n,)
    index of each point's horizon, 0 for the top one; thicknesses: (h - 1,)
    unit thicknesses from the top down; weights: optional (n,) positive
    weights; edge_length: longest triangle edge of the section's mesh
    (default: a thirtieth of the box diagonal); smoothing: the weight of the
    curvature against the data (default: chosen from the data by
    cross-validation, which costs several solves). ``section.solve_reports``
    gives each surface's solve figures: the smoothing used, whether it was
    chosen, its score and every smoothing tried with its score.

    orientation_points, orientation_normals: optional (m, 2) arrays, where the
    layering's attitude was measured and its normal there, of any length,
    pointing towards the younger strata (up, where the field grows); the
    field's gradient is fitted to them, each with orientation_weight (picks
    weigh 1 by default). They add to the points, never replace them: a
    region between faults with orientations needs points too.
    """
    return ImplicitCrossSection(box, [f for f in faults], points, horizons, thicknesses,
                                weights, edge_length, smoothing, orientation_points,
                                orientation_normals, orientation_weight)


def implicit_structural_model(box, points, horizons, thicknesses, weights=None,
                              cell_length=None, smoothing=None, orientation_points=None,
                              orientation_normals=None, orientation_weight=1.0):
    """An implicit structural model of one block, the box, solved on a grid.

    box: (2, 3) lowest then highest corner; points: (n, 3) data points inside
    it; horizons, thicknesses, weights: as for implicit_cross_section;
    cell_length: the grid's cell side (default: the data points' median
    spacing, enlarged so that the grid has at most 10,000,000 cells);
    smoothing: as for implicit_cross_section. ``model.solve_report`` gives
    the solve's figures. orientation_points, orientation_normals,
    orientation_weight: as for implicit_cross_section, with (m, 3) arrays.
    """
    return ImplicitStructuralModel(box, points, horizons, thicknesses, weights,
                                   cell_length, smoothing, orientation_points,
                                   orientation_normals, orientation_weight)


class ProgressBar:
    """A text progress bar on a stream, shown for tasks that last a while.

    Nested tasks share the bar: it shows the task that reported last.
    """

    def __init__(self, stream=None, delay=0.5, width=30):
        self.stream = stream
        self.delay = delay
        self.width = width
        self._started = {}
        self._shown = False

    def __call__(self, task, fraction):
        stream = self.stream or sys.stderr
        now = time.monotonic()
        if fraction == 0:
            self._started[task] = now
            return
        started = self._started.get(task, now)
        if fraction >= 1:
            self._started.pop(task, None)
        if not self._shown and now - started < self.delay:
            return
        filled = int(round(self.width * fraction))
        stream.write("\r%-40.40s [%s%s] %3d %%" % (task, "#" * filled, "." * (self.width - filled),
                                                   int(100 * fraction)))
        self._shown = True
        if fraction >= 1 and not self._started:
            stream.write("\n")
            self._shown = False
        stream.flush()


set_progress_callback(ProgressBar())
# The callback holds a Python object: drop it while the interpreter still runs.
atexit.register(set_progress_callback, None)
