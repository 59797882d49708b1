import numpy as np
import pytest

# A 2000 m x 1000 m section cut by the vertical fault x = 1000 (along grid
# lines of the solver's grid); right of it every horizon lies 60 m lower. Horizon k (0 on top)
# follows y = 800 - 200 k + 30 sin(2 pi x / 1500): units are 200 m thick.
FAULT = np.array([[1000.0, 0.0], [1000.0, 1000.0]])
THROW = 60.0
THICKNESSES = [200.0, 200.0, 200.0]


def horizon_elevation(k, x):
    return 800.0 - 200.0 * k + 30.0 * np.sin(2 * np.pi * x / 1500) - THROW * (x > 1000)


@pytest.fixture(scope="session")
def faulted_data():
    x = np.arange(5.0, 2000.0, 10.0)
    points, horizons = [], []
    for k in range(4):
        keep = np.abs(x - 1000) > 150  # away from the fault
        points.append(np.c_[x[keep], horizon_elevation(k, x[keep])])
        horizons += [k] * int(keep.sum())
    return np.vstack(points), np.array(horizons)


@pytest.fixture(scope="session")
def faulted_section(faulted_data):
    import lithra

    points, horizons = faulted_data
    return lithra.implicit_cross_section([[0, 0], [2000, 1000]], [FAULT], points, horizons,
                                         THICKNESSES, edge_length=40)
