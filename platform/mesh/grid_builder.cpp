/*
 * Builds a regular grid over a bounding box. It first checks the box, the target length and the
 * cap. It then keeps the target length if fits accepts it, and otherwise asks
 * smallest_fitting_double for a larger length between the target and the largest extent.
 * nb_cells_along turns that length into per-axis cell counts and cell lengths. Finally it rebuilds
 * the grid, raising the length along an axis one ulp at a time, until the last grid line along
 * every axis reaches the box's max. nb_cells_along is the single counting rule, shared by the
 * search and the final sizing, so both see the same counts.
 */
#include "platform/mesh/grid_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/smallest_fitting_double.h"

namespace lithra {

namespace {

// The largest cell or vertex count fits accepts, one below NO_ID. It is held as a double so it can
// be compared with the floating products directly.
constexpr double MAX_NB_ELEMENTS = static_cast<double>(std::uint64_t{NO_ID} - 1);

// Example: an extent of 3.5 with length 1 gives ceil(3.5) = 4 cells; a flat axis (extent 0) gives
// 1. The result is a whole number held in a double, ready for the products in fits.
template <index_t dimension>
double nb_cells_along(const std::array<double, dimension>& extents, local_index_t axis,
                      double length) {
    // At least one cell, also when a tiny extent over a long length rounds
    // to zero.
    return extents[axis] > 0 ? std::max(1., std::ceil(extents[axis] / length)) : 1.;
}

// fits: whether length L gives at most max_nb_cells cells and a vertex count
// that index_t can number. The products are exact in double while below
// 2^53, far above the limits; above, rounding keeps them above.
template <index_t dimension>
bool fits(const std::array<double, dimension>& extents, double length,
          index_t max_nb_cells) {
    // The products are taken in double rather than index_t, so a huge count cannot wrap around and
    // then pass the comparisons.
    double nb_cells = 1;
    double nb_vertices = 1;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        const double nb_along = nb_cells_along<dimension>(extents, axis, length);
        nb_cells *= nb_along;
        // Each axis has one more vertex than cells. Example: 10 x 4 x 1 cells give 11 x 5 x 2 =
        // 110 vertices.
        nb_vertices *= nb_along + 1;
    }
    return nb_cells <= static_cast<double>(max_nb_cells) && nb_cells <= MAX_NB_ELEMENTS &&
           nb_vertices <= MAX_NB_ELEMENTS;
}

}  // namespace

template <index_t dimension>
LightRegularGrid<dimension> build_grid_from_bbox_target_length_and_maximum_cell_number(
    const BoundingBox<dimension>& box, double target_cell_length, index_t max_nb_cells) {
    if (box.is_empty()) {
        throw QuarzelException(
            "[build_grid_from_bbox_target_length_and_maximum_cell_number] The bounding "
            "box "
            "is empty.");
    }
    // Rejects zero, negatives, infinities and NaN.
    if (!std::isfinite(target_cell_length) || !(target_cell_length > 0)) {
        throw QuarzelException(
            "[build_grid_from_bbox_target_length_and_maximum_cell_number] The target "
            "cell "
            "length must be positive and finite.");
    }
    if (max_nb_cells == 0) {
        throw QuarzelException(
            "[build_grid_from_bbox_target_length_and_maximum_cell_number] The maximum "
            "number "
            "of cells is zero.");
    }
    std::array<double, dimension> extents;
    double largest_extent = 0;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        extents[axis] = box.max().value(axis) - box.min().value(axis);
        // A finite min with an infinite max, or two finite bounds whose difference overflows, both
        // give an infinite extent, so checking the min and the extent covers both bounds.
        if (!std::isfinite(box.min().value(axis)) || !std::isfinite(extents[axis])) {
            throw QuarzelException(
                "[build_grid_from_bbox_target_length_and_maximum_cell_number] The "
                "bounding "
                "box is not finite along axis ",
                axis, ".");
        }
        largest_extent = std::max(largest_extent, extents[axis]);
    }

    double length = target_cell_length;
    // The lambda captures extents and max_nb_cells by reference. The search is therefore judged by
    // the same counting rule that sizes the grid below.
    if (!fits<dimension>(extents, length, max_nb_cells)) {
        // Here the target is below the largest extent (one cell per axis
        // always fits), which therefore bounds the search from above.
        length = smallest_fitting_double(
            target_cell_length, largest_extent,
            [&](double l) { return fits<dimension>(extents, l, max_nb_cells); });
    }

    std::array<index_t, dimension> cells_number;
    std::array<double, dimension> cells_length;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // The cast cannot truncate: each per-axis count is a whole number, and their product
        // passed the cap check in fits.
        cells_number[axis] =
            static_cast<index_t>(nb_cells_along<dimension>(extents, axis, length));
        // Example: an extent of 3.5 over 4 cells gives 0.875. A flat axis has no extent to divide,
        // so its single cell takes the chosen length itself.
        cells_length[axis] =
            extents[axis] > 0 ? extents[axis] / cells_number[axis] : length;
    }
    // extent / n, multiplied back by n and added to the origin, can round just below the box's
    // max. Each pass raises the length on every short axis by one ulp and rebuilds, until no axis
    // is short.
    while (true) {
        LightRegularGrid<dimension> grid{box.min(), cells_number, cells_length};
        bool covers = true;
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            // The check goes through grid_line_position, the same evaluation the grid uses for its
            // box and point location, so "covers" means covered in the grid's own arithmetic.
            if (grid.grid_line_position(axis, cells_number[axis]) <
                box.max().value(axis)) {
                cells_length[axis] = std::nextafter(
                    cells_length[axis], std::numeric_limits<double>::infinity());
                covers = false;
            }
        }
        if (covers) {
            return grid;
        }
    }
}

// Explicit instantiations for 2D and 3D, the only dimensions this template is compiled for.
template LightRegularGrid<2>
build_grid_from_bbox_target_length_and_maximum_cell_number<2>(const BoundingBox<2>&,
                                                              double, index_t);
template LightRegularGrid<3>
build_grid_from_bbox_target_length_and_maximum_cell_number<3>(const BoundingBox<3>&,
                                                              double, index_t);

}  // namespace lithra
