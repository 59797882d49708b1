"""The Claudius survey made implicit: four interpreted horizons in one block,
10 % of the picks held out (fixed seed) to measure the error between picks.

    PYTHONPATH=build/python python3 python/examples/claudius.py [data/claudius] [out]
"""
import sys

import numpy as np

import lithra

folder = sys.argv[1] if len(sys.argv) > 1 else "data/claudius"
out = sys.argv[2] if len(sys.argv) > 2 else "out"
rows = np.genfromtxt(f"{folder}/claudius.csv", delimiter=",", skip_header=1, usecols=(1, 2, 3, 4, 6, 7, 8))
picks = rows[~np.isnan(rows[:, 3]), :4]  # x, y, z and horizon value
dips = rows[np.isnan(rows[:, 3])]  # x, y, z, no value, normal pointing down to the older layers
values = np.unique(picks[:, 3])  # 0, 60, 250, 330 from the top down
held = np.random.default_rng(0).random(len(picks)) < 0.1
model = lithra.implicit_structural_model(
    box=np.loadtxt(f"{folder}/claudius_bbox.txt"), points=picks[~held, :3],
    horizons=np.searchsorted(values, picks[~held, 3]), thicknesses=np.diff(values),
    cell_length=37.0, orientation_points=dips[:, :3], orientation_normals=-dips[:, 4:],
    orientation_weight=100.0)
rms = lambda rows: np.sqrt(np.mean((model.values(rows[:, :3]) + rows[:, 3]) ** 2))  # field = -value
print("grid", model.grid_values.shape, "misfit RMS", rms(picks[~held]), "hold-out RMS", rms(picks[held]))
print("written:", model.save_vtk(f"{out}/claudius_python_field"))
