"""The Claudius survey made implicit: four interpreted horizons in one block.

    PYTHONPATH=build/python python3 python/examples/claudius.py [data/claudius] [out]
"""
import sys

import numpy as np

import lithra

folder = sys.argv[1] if len(sys.argv) > 1 else "data/claudius"
out = sys.argv[2] if len(sys.argv) > 2 else "out"
picks = np.genfromtxt(f"{folder}/claudius.csv", delimiter=",", skip_header=1, usecols=(1, 2, 3, 4))
picks = picks[~np.isnan(picks[:, 3])]  # x, y, z and horizon value; orientation rows have none
values = np.unique(picks[:, 3])  # 0, 60, 250, 330 from the top down
model = lithra.implicit_structural_model(
    box=np.loadtxt(f"{folder}/claudius_bbox.txt"), points=picks[:, :3],
    horizons=np.searchsorted(values, picks[:, 3]), thicknesses=np.diff(values),
    cell_length=37.0)
misfit = model.values(picks[:, :3]) + picks[:, 3]  # the field is minus the value
print("grid", model.grid_values.shape, "misfit RMS", np.sqrt(np.mean(misfit**2)))
print("written:", model.save_vtk(f"{out}/claudius_python_field"))
