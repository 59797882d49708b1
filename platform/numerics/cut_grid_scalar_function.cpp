/*
 * Evaluates the field stored on a cut grid inside one duplicate of a cell. The duplicate must be
 * active and must hold the point, and each of its four corner nodes must have a non-NaN value. The
 * result blends those four corner values bilinearly.
 */
#include "platform/numerics/cut_grid_scalar_function.h"

#include <algorithm>
#include <cmath>

namespace lithra {

absl::optional<double> CutGridScalarFunction<2>::value(const Point<2>& point,
                                                       const CellIndices<2>& cell,
                                                       index_t duplicate) const {
    if (!grid_.is_cell_active(cell) || !grid_.is_cell_duplicate_active(cell, duplicate)) {
        return absl::nullopt;
    }
    const auto containing = grid_.cells(point);
    if (std::find(containing.begin(), containing.end(), cell) == containing.end()) {
        return absl::nullopt;
    }
    const auto holders = grid_.cell_duplicate_index(cell, point);
    if (std::find(holders.begin(), holders.end(), duplicate) == holders.end()) {
        return absl::nullopt;
    }
    std::array<double, 4> corner_values;
    for (local_index_t q = 0; q < 4; ++q) {
        const auto node = grid_.value_node_in_cut_grid(cell, q, duplicate);
        if (!node)
            return absl::nullopt;
        corner_values[q] = grid_.get_node_value(*node);
        if (std::isnan(corner_values[q]))
            return absl::nullopt;
    }
    const auto low = grid_.grid_point(cell);
    // u and v are the point's fractions of the cell along each axis, clamped so that rounding at
    // the border never extrapolates. Example: cell length 10, low corner at x = 20 and point at x
    // = 25 give u = 0.5.
    const double u = std::clamp(
        (point.value(0) - low.value(0)) / grid_.cell_length_in_direction(0), 0.0, 1.0);
    const double v = std::clamp(
        (point.value(1) - low.value(1)) / grid_.cell_length_in_direction(1), 0.0, 1.0);
    // The weights place corner 1 at u = 1, corner 2 at v = 1 and corner 3 at both, so at u = v = 0
    // the result is corner 0's value.
    return (1 - u) * (1 - v) * corner_values[0] + u * (1 - v) * corner_values[1] +
           (1 - u) * v * corner_values[2] + u * v * corner_values[3];
}

}  // namespace lithra
