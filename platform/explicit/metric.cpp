#include "platform/explicit/metric.h"

#include <algorithm>
#include <cmath>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/smallest_fitting_double.h"

namespace lithra {
namespace {

// nb_cells_along: cells along an axis of extent `extent` for cells of side
// `length`: enough to span it, plus one cell of margin on each side. Kept in
// double so that a tiny length gives a huge count instead of an overflow.
double nb_cells_along(double extent, double length) {
    return std::ceil(extent / length) + 2;
}

template <index_t dimension>
bool fits(const std::array<double, dimension>& extents, double length) {
    double nb_cells = 1;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        nb_cells *= nb_cells_along(extents[axis], length);
    }
    return nb_cells <= Metric<dimension>::maximum_nb_cells;
}

}  // namespace

template <index_t dimension>
Metric<dimension>::Metric(const BoundingBox<dimension>& covered, double target_length)
    : Metric{create(covered, target_length)} {}

template <index_t dimension>
Metric<dimension>::Metric(LightRegularGrid<dimension> grid, double target_length)
    : grid_{std::move(grid)}, target_length_{target_length} {}

template <index_t dimension>
Metric<dimension>::Metric(Metric&& other) = default;

template <index_t dimension>
Metric<dimension>& Metric<dimension>::operator=(Metric&& other) = default;

template <index_t dimension>
Metric<dimension>::~Metric() = default;

template <index_t dimension>
Metric<dimension> Metric<dimension>::create(const BoundingBox<dimension>& covered,
                                            double target_length) {
    if (covered.is_empty()) {
        throw QuarzelException("[Metric::Metric] The box to cover is empty.");
    }
    if (!std::isfinite(target_length) || !(target_length > 0)) {
        throw QuarzelException(
            "[Metric::Metric] The target length must be positive and finite.");
    }
    std::array<double, dimension> extents;
    double largest_extent = 0;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        extents[axis] = covered.max().value(axis) - covered.min().value(axis);
        if (!std::isfinite(covered.min().value(axis)) || !std::isfinite(extents[axis])) {
            throw QuarzelException(
                "[Metric::Metric] The box to cover is not finite along "
                "axis ",
                axis, ".");
        }
        largest_extent = std::max(largest_extent, extents[axis]);
    }

    double length = target_length;
    if (!fits<dimension>(extents, length)) {
        // Only a box with some extent can overflow, and at the largest
        // extent every axis has at most three cells, which fits.
        length = smallest_fitting_double(length, largest_extent, [&](double l) {
            return fits<dimension>(extents, l);
        });
    }

    std::array<index_t, dimension> cells_number;
    std::array<double, dimension> cells_length;
    std::array<double, dimension> origin;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        cells_number[axis] = static_cast<index_t>(nb_cells_along(extents[axis], length));
        cells_length[axis] = length;
        const double margin = (cells_number[axis] * length - extents[axis]) / 2;
        origin[axis] = covered.min().value(axis) - margin;
    }
    LightRegularGrid<dimension> grid{Point<dimension>{origin}, cells_number,
                                     cells_length};
    // The margin is at least one cell, but a cell that is negligible against
    // the coordinates' magnitude rounds it away; the points would then lie on
    // the grid's boundary, which the users of the grid rely on never happens.
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        if (!(grid.grid_line_position(axis, 0) < covered.min().value(axis)) ||
            !(grid.grid_line_position(axis, cells_number[axis]) >
              covered.max().value(axis))) {
            throw QuarzelException(
                "[Metric::Metric] The target length is too small for the magnitude of "
                "the box's coordinates along axis ",
                axis, ".");
        }
    }
    return Metric{std::move(grid), length};
}

template class Metric<2>;
template class Metric<3>;

}  // namespace lithra
