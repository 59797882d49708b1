import os

import numpy as np
import pytest

import lithra
from conftest import FAULT, THICKNESSES, THROW, horizon_elevation


def test_field_fits_the_horizons_and_jumps_across_the_fault(faulted_section, faulted_data):
    points, horizons = faulted_data
    section = faulted_section
    np.testing.assert_allclose(section.horizon_values, [0, -200, -400, -600])
    misfit = section.values(points) - section.horizon_values[horizons]
    assert np.sqrt(np.mean(misfit**2)) < 1.0

    # At the same elevation, the rocks right of the fault are younger (60 m
    # of throw): the field is higher there by about the throw.
    y = 500.0
    left, right = section.values(np.array([[960.0, y], [1140.0, y]]))
    assert right - left == pytest.approx(THROW, abs=15)

    # Outside the box there is no field.
    assert np.isnan(section.values(np.array([[-1.0, 500.0]])))[0]
    reports = section.solve_reports
    assert len(reports) == 2
    assert all(report["converged"] and report["data_misfit_rms"] < 1.0 for report in reports)


def test_field_on_a_grid_matches_the_field_at_its_nodes(faulted_section):
    field = faulted_section.values_on_grid((21, 11))
    assert field.shape == (21, 11)
    xs, ys = np.linspace(0, 2000, 21), np.linspace(0, 1000, 11)
    nodes = np.stack(np.meshgrid(xs, ys, indexing="ij"), axis=-1).reshape(-1, 2)
    np.testing.assert_array_equal(field.ravel(), faulted_section.values(nodes))
    assert not np.isnan(field).any()  # nodes on the box's sides included


def test_surfaces_and_vtk_files_carry_the_field(faulted_section, tmp_path):
    surfaces = faulted_section.surfaces
    assert len(surfaces) == 2  # left and right of the fault
    for points, triangles, field in surfaces:
        assert triangles.max() < len(points) and field.shape == (len(points),)
    files = faulted_section.save_vtk(str(tmp_path / "section"))
    assert len(files) == 2
    for name in files:
        with open(name) as file:
            assert "implicit_value" in file.read()


def test_curve_drawn_along_a_layer_follows_it_and_is_thrown_by_the_fault(faulted_section):
    level = -300.0  # halfway between horizons 1 and 2
    rebuilt = faulted_section.insert_stratigraphic_curve([[-50.0, level], [2050.0, level]])
    assert len(rebuilt.surfaces) == 4  # each side of the fault cut in two
    inserted = [line for line, new in zip(rebuilt.lines, rebuilt.inserted) if new]
    inserted.sort(key=lambda line: line[:, 0].min())
    assert len(inserted) == 2  # one piece on each side of the fault
    for line, (start, end) in zip(inserted, [(0, 1000), (1000, 2000)]):
        assert line[:, 0].min() == pytest.approx(start)
        assert line[:, 0].max() == pytest.approx(end)
        # On the fault itself the field has two values: read it off the fault.
        off_fault = line[line[:, 0] != 1000]
        np.testing.assert_allclose(faulted_section.values(off_fault), level, atol=1.0)
        # Along the fold, between horizons 1 and 2 of its side.
        # (the data stop 150 m from the fault, where the field is free to bend).
        far = line[np.abs(line[:, 0] - 1000) > 150]
        expected = (horizon_elevation(1, far[:, 0]) + horizon_elevation(2, far[:, 0])) / 2
        np.testing.assert_allclose(far[:, 1], expected, atol=2.0)
    # Where the pieces meet the fault they are apart by its throw.
    left_end = inserted[0][np.argmax(inserted[0][:, 0]), 1]
    right_end = inserted[1][np.argmin(inserted[1][:, 0]), 1]
    assert left_end - right_end == pytest.approx(THROW, abs=5)


def test_curve_across_a_slanted_fault_ends_on_it(faulted_data):
    # The fault x = 900 + y / 5: pieces mapped back from stratigraphic space
    # end within rounding of it, which the rebuilt section must absorb.
    points, horizons = faulted_data
    section = lithra.implicit_cross_section([[0, 0], [2000, 1000]], [[[900, 0], [1100, 1000]]],
                                            points, horizons, THICKNESSES, edge_length=40)
    for level in (-300.0, -150.0):
        rebuilt = section.insert_stratigraphic_curve([[-50.0, level], [2050.0, level]])
        assert len(rebuilt.surfaces) == 4
        inserted = [line for line, new in zip(rebuilt.lines, rebuilt.inserted) if new]
        assert len(inserted) == 2
        for line in inserted:
            on_fault = line[:, 0] - (900 + line[:, 1] / 5)
            assert np.abs(on_fault).min() < 1e-9


BOX = [[0, 0], [2000, 1000]]
GOOD = dict(points=[[10.0, 10.0], [20.0, 20.0]], horizons=[0, 1], thicknesses=[100.0])


# Across the fault, each side is its own field. Left of it one pick per
# horizon, one above the other, leaves the layers' dip free (without
# orientations the field there is 50 off the tilted layers at worst);
# orientations on the left side tilt them there, 0.2 m up per metre to the
# right. The right side keeps its own, horizontal, layers.
def test_orientations_tilt_the_field_of_their_side_of_the_fault():
    x = np.arange(1100.0, 2000.0, 50.0)
    points = np.vstack([[[500.0, 600.0], [500.0, 400.0]],
                        np.c_[x, np.full(len(x), 600.0)], np.c_[x, np.full(len(x), 400.0)]])
    horizons = np.r_[0, 1, np.zeros(len(x), dtype=int), np.ones(len(x), dtype=int)]
    normal = np.array([-0.2, 1.0])  # towards the younger layers, above
    section = lithra.implicit_cross_section(
        [[0, 0], [2000, 1000]], [FAULT], points, horizons, [200.0],
        orientation_points=[[200.0, 300.0], [800.0, 700.0]],
        orientation_normals=[normal, 3 * normal], orientation_weight=10.0)
    rng = np.random.default_rng(5)
    left = np.c_[rng.uniform(50, 950, 50), rng.uniform(50, 950, 50)]
    # The gradient's size is the data's rate (1 value unit per metre here).
    tilted = left[:, 1] - 600 - 0.2 * (left[:, 0] - 500)
    assert np.abs(section.values(left) - tilted).max() < 3
    right = section.values(np.array([[1200.0, 500.0], [1800.0, 500.0]]))
    assert right[0] == pytest.approx(right[1], abs=1.0)


@pytest.mark.parametrize(
    "change, message",
    [
        (dict(box=[[0, 0], [0, 1000]]), "positive extent"),
        (dict(points=[[10.0, 10.0, 0.0]]), "shape (n, 2)"),
        (dict(points=[[10.0, np.nan], [20.0, 20.0]]), "not a finite number"),
        (dict(points=[[10.0, 10.0], [2500.0, 20.0]]), "Point 1 lies outside the box"),
        (dict(horizons=[0, 2]), "horizon index 2"),
        (dict(horizons=[0]), "one horizon index per point"),
        (dict(thicknesses=[-5.0]), "thickness 0 is not a positive"),
        (dict(weights=[1.0, 0.0]), "Weight 1"),
        (dict(faults=[[[500.0, 0.0]]]), "at least two points"),
        # The library's own message comes through unchanged.
        (dict(edge_length=-1.0), "[SectionExplicitModeler::set_target_edge_length]"),
        (dict(smoothing=0.0), "[CrossSectionImpliciter::set_smoothing]"),
        (dict(orientation_normals=[[0.0, 1.0]]), "give both or neither"),
        (dict(orientation_points=[[10.0, 10.0], [3000.0, 10.0]],
              orientation_normals=[[0.0, 1.0]] * 2), "Orientation point 1 lies outside"),
    ],
)
def test_bad_input_raises_the_library_error(change, message):
    arguments = dict(box=BOX, faults=[], **GOOD)
    arguments.update(change)
    with pytest.raises(lithra.Error) as error:
        lithra.implicit_cross_section(**arguments)
    assert message in str(error.value)
    assert isinstance(error.value, RuntimeError)
