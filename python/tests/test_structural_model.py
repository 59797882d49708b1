import numpy as np
import pytest

import lithra

# Plane layers dipping along x: horizon k (0 on top) at z = 400 - 100 k + 0.1 x.
# A field minimising curvature reproduces a linear field exactly, so the
# model must return the exact value everywhere, between the data too.
BOX = np.array([[0.0, 0.0, 0.0], [1000.0, 600.0, 500.0]])


def exact_field(points):
    return points[:, 2] - 400.0 - 0.1 * points[:, 0]


@pytest.fixture(scope="module")
def dipping():
    xs, ys = np.meshgrid(np.arange(10.0, 1000.0, 40.0), np.arange(10.0, 600.0, 40.0))
    points, horizons = [], []
    for k in range(3):
        z = 400.0 - 100.0 * k + 0.1 * xs
        points.append(np.c_[xs.ravel(), ys.ravel(), z.ravel()])
        horizons += [k] * xs.size
    points, horizons = np.vstack(points), np.array(horizons)
    model = lithra.implicit_structural_model(BOX, points, horizons, [100.0, 100.0],
                                             cell_length=25.0)
    return model, points, horizons


def test_linear_layers_are_reproduced_between_the_data(dipping):
    model, points, horizons = dipping
    np.testing.assert_allclose(model.horizon_values, [0, -100, -200])
    np.testing.assert_allclose(model.values(points), model.horizon_values[horizons], atol=1e-3)
    rng = np.random.default_rng(7)
    anywhere = BOX[0] + rng.random((200, 3)) * (BOX[1] - BOX[0])
    np.testing.assert_allclose(model.values(anywhere), exact_field(anywhere), atol=1e-3)
    assert np.isnan(model.values(np.array([[-1.0, 0.0, 0.0]])))[0]
    report = model.solve_report
    assert report["converged"] and report["data_misfit_rms"] < 1e-3
    assert report["smoothing_trials"] > 1  # chosen from the data


def test_given_smoothing_is_used_without_a_search(dipping):
    _, points, horizons = dipping
    model = lithra.implicit_structural_model(BOX, points, horizons, [100.0, 100.0],
                                             cell_length=50.0, smoothing=0.5)
    assert model.solve_report["smoothing"] == 0.5
    assert model.solve_report["smoothing_trials"] == 0
    # A linear field has no curvature: any smoothing keeps it exact.
    np.testing.assert_allclose(model.values(points), model.horizon_values[horizons], atol=1e-3)


def test_grid_values_and_axes_describe_the_solver_grid(dipping):
    model, _, _ = dipping
    xs, ys, zs = model.grid_axes
    values = model.grid_values
    assert values.shape == (len(xs), len(ys), len(zs)) == (41, 25, 21)
    nodes = np.stack(np.meshgrid(xs, ys, zs, indexing="ij"), axis=-1).reshape(-1, 3)
    np.testing.assert_allclose(values.ravel(), exact_field(nodes), atol=1e-3)

    field = model.values_on_grid((5, 4, 3))
    nodes = np.stack(np.meshgrid(*[np.linspace(BOX[0, a], BOX[1, a], n)
                                   for a, n in enumerate((5, 4, 3))], indexing="ij"), axis=-1)
    np.testing.assert_allclose(field, exact_field(nodes.reshape(-1, 3)).reshape(5, 4, 3),
                               atol=1e-3)


def test_vtk_file_holds_the_grid_field(dipping, tmp_path):
    model, _, _ = dipping
    files = model.save_vtk(str(tmp_path / "block"))
    assert len(files) == 1 and files[0].endswith(".vti")
    with open(files[0]) as file:
        assert "implicit_value" in file.read()


@pytest.mark.parametrize(
    "change, message",
    [
        (dict(box=[[0, 0, 0], [10, 10, 10], [20, 20, 20]]), "shape (2, 3)"),
        (dict(points=[[1.0, 1.0, 11.0]], horizons=[0]), "Point 0 lies outside the box"),
        (dict(points=np.zeros((0, 3)), horizons=[]), "holds no point"),
        (dict(cell_length=0.0), "cell_length"),
        (dict(smoothing=-1.0), "[ScalarFunctionComputer::set_smoothing]"),
    ],
)
def test_bad_input_raises_the_library_error(change, message):
    arguments = dict(box=[[0, 0, 0], [10, 10, 10]], points=[[1.0, 1.0, 1.0], [2.0, 2.0, 5.0]],
                     horizons=[0, 1], thicknesses=[4.0])
    arguments.update(change)
    with pytest.raises(lithra.Error) as error:
        lithra.implicit_structural_model(**arguments)
    assert message in str(error.value)
