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


def test_report_says_how_the_smoothing_was_chosen(dipping):
    model, points, horizons = dipping
    report = model.solve_report
    assert report["smoothing_chosen"]
    assert len(report["smoothing_scores"]) == report["smoothing_trials"]
    assert (report["smoothing"], report["smoothing_score"]) in report["smoothing_scores"]
    assert report["curvature_weight"] > 0
    given = lithra.implicit_structural_model(BOX, points, horizons, [100.0, 100.0],
                                             cell_length=50.0, smoothing=0.5).solve_report
    assert not given["smoothing_chosen"] and given["smoothing_scores"] == []
    assert np.isnan(given["smoothing_score"])


# Picks of one horizon along the line y = 300, z = 250 leave the field free to
# turn about it (it stays flat at their value); orientation normals fix the
# dip: the field becomes the distance to the plane through the line with
# their normal, growing the way they point (towards the younger strata).
@pytest.mark.parametrize("slope", [None, 0.3, -0.2])
def test_orientations_fix_the_dip_of_a_line_of_picks(slope):
    picks = np.c_[np.arange(0.0, 1001.0, 50.0), np.full(21, 300.0), np.full(21, 250.0)]
    arguments = dict(cell_length=50.0)
    if slope is not None:
        normal = np.array([0.0, -slope, 1.0])
        arguments.update(orientation_points=[[200.0, 100.0, 100.0], [800.0, 500.0, 400.0]],
                         orientation_normals=np.array([2 * normal, normal]),
                         orientation_weight=10.0)
    model = lithra.implicit_structural_model(BOX, picks, np.zeros(21, dtype=int), [],
                                             **arguments)
    rng = np.random.default_rng(3)
    anywhere = BOX[0] + rng.random((100, 3)) * (BOX[1] - BOX[0])
    if slope is None:
        expected = np.zeros(len(anywhere))
    else:
        expected = (anywhere[:, 2] - 250 - slope * (anywhere[:, 1] - 300)) / np.linalg.norm(normal)
    np.testing.assert_allclose(model.values(anywhere), expected, atol=0.05)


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
        (dict(orientation_points=[[1.0, 1.0, 1.0]]), "give both or neither"),
        (dict(orientation_points=[[1.0, 1.0, 1.0]], orientation_normals=[[0, 0, 1]] * 2),
         "There are 2 orientation normals for 1 orientation points"),
        (dict(orientation_points=[[1.0, 1.0, 1.0]], orientation_normals=[[0, 0, 0]]),
         "Orientation normal 0 is zero"),
        (dict(orientation_points=[[1.0, 1.0, 11.0]], orientation_normals=[[0, 0, 1]]),
         "Orientation point 0 lies outside the box"),
        (dict(orientation_points=[[1.0, 1.0]], orientation_normals=[[0, 1]]),
         "orientation_points must be an array of shape (n, 3)"),
        (dict(orientation_weight=0.0), "orientation_weight"),
    ],
)
def test_bad_input_raises_the_library_error(change, message):
    arguments = dict(box=[[0, 0, 0], [10, 10, 10]], points=[[1.0, 1.0, 1.0], [2.0, 2.0, 5.0]],
                     horizons=[0, 1], thicknesses=[4.0])
    arguments.update(change)
    with pytest.raises(lithra.Error) as error:
        lithra.implicit_structural_model(**arguments)
    assert message in str(error.value)
