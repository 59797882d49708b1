"""A faulted cross-section made implicit, then a curve drawn along a layer in
stratigraphic space inserted into it: the new lines are thrown by the fault.

    PYTHONPATH=build/python python3 python/examples/faulted_section.py [out]
"""
import sys

import numpy as np

import lithra

out = sys.argv[1] if len(sys.argv) > 1 else "out"
x = np.arange(5.0, 2000.0, 10.0)
x = x[np.abs(x - 1000) > 50]  # no pick right at the fault
# Four folded horizons (0 on top), 200 m apart, 60 m lower right of the fault x = 1000.
elevation = lambda k: 800 - 200 * k + 30 * np.sin(2 * np.pi * x / 1500) - 60 * (x > 1000)
section = lithra.implicit_cross_section(
    box=[[0, 0], [2000, 1000]], faults=[[[1000, 0], [1000, 1000]]],
    points=np.vstack([np.c_[x, elevation(k)] for k in range(4)]),
    horizons=np.repeat(np.arange(4), len(x)), thicknesses=[200, 200, 200], edge_length=20)
print("field on a 201 x 101 grid, range", np.nanmin(section.values_on_grid((201, 101))), "to",
      section.horizon_values[0])
rebuilt = section.insert_stratigraphic_curve([[-50, -300], [2050, -300]])  # along the field value -300
for line, new in zip(rebuilt.lines, rebuilt.inserted):
    if new:
        print("inserted line from", line[0].round(1), "to", line[-1].round(1))
print("written:", section.save_vtk(f"{out}/python_section") + rebuilt.save_vtk(f"{out}/python_rebuilt"))
