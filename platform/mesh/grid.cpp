/*
 * Regular axis-aligned grid in 2D or 3D: an origin and one cell length per axis give the geometry,
 * while CellArray holds the cell counts. The constructor rejects non-finite or non-positive
 * inputs, grid lines that collapse at either end, and vertex counts beyond the index range, so
 * later queries can rely on lines that grow with their index. Vertices and cells are per-axis
 * index tuples, and vertex tuples map to linear indices with axis 0 fastest. Point location
 * corrects a floating-point guess on each axis with exact line comparisons, then expands the
 * per-axis ranges into cell lists.
 */
#include "platform/mesh/grid.h"

#include <cmath>
#include <cstdint>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

namespace {

// Vertex counts are multiplied in 64 bits and compared against this bound, so a count too large
// for index_t is caught before the cast down.
constexpr std::uint64_t MAX_NB_ELEMENTS = std::uint64_t{NO_ID} - 1;

// cartesian_product lists every combination of one index per axis taken in
// [first[a], last[a]], axis 0 fastest (increasing default linear index).
template <index_t dimension, typename List>
void cartesian_product(const std::array<index_t, dimension>& first,
                       const std::array<index_t, dimension>& last, List& result) {
    // Works like an odometer: axis 0 is bumped, and when it passes last it resets to first and
    // carries into the next axis. For example, first {0, 1} and last {1, 2} yield (0, 1), (1, 1),
    // (0, 2), (1, 2). Needs first[a] <= last[a] on every axis.
    std::array<index_t, dimension> current = first;
    while (true) {
        result.push_back(current);
        local_index_t axis = 0;
        while (axis < dimension && current[axis] == last[axis]) {
            current[axis] = first[axis];
            ++axis;
        }
        if (axis == dimension) {
            return;
        }
        ++current[axis];
    }
}

}  // namespace

template <index_t dimension>
Grid<dimension>::Grid(const Point<dimension>& origin,
                      const std::array<index_t, dimension>& cells_number,
                      const std::array<double, dimension>& cells_length)
    : CellArray<dimension>(cells_number), origin_(origin), cells_length_(cells_length) {
    std::uint64_t total = 1;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        if (!std::isfinite(origin.value(axis))) {
            throw QuarzelException("[Grid::Grid] The origin coordinate along axis ", axis,
                                   " is not finite.");
        }
        // The negated form also rejects a NaN length.
        if (!std::isfinite(cells_length[axis]) || !(cells_length[axis] > 0)) {
            throw QuarzelException("[Grid::Grid] The cell length along axis ", axis,
                                   " must be positive and finite.");
        }
        const index_t nb_cells = cells_number[axis];
        // The far line is computed directly from its index, so this catches a grid whose extent
        // overflows to infinity.
        const double last = grid_line_position(axis, nb_cells);
        if (!std::isfinite(last)) {
            throw QuarzelException("[Grid::Grid] The last grid line along axis ", axis,
                                   " is not finite.");
        }
        // Grid lines are non-decreasing in the line index; where the
        // coordinates are largest (at either end) a length too small for the
        // origin's magnitude would make consecutive lines equal.
        if (!(grid_line_position(axis, 1) > grid_line_position(axis, 0)) ||
            !(last > grid_line_position(axis, nb_cells - 1))) {
            throw QuarzelException("[Grid::Grid] The cell length along axis ", axis,
                                   " is too small for the coordinates of the grid.");
        }
        // Each axis contributes cells + 1 vertices. For example, 2 by 3 cells give 3 * 4 = 12
        // vertices. The bound is checked after every axis.
        total *= std::uint64_t{nb_cells} + 1;
        if (total > MAX_NB_ELEMENTS) {
            throw QuarzelException("[Grid::Grid] The grid would have more than ",
                                   MAX_NB_ELEMENTS, " vertices.");
        }
    }
    nb_grid_vertices_ = static_cast<index_t>(total);
}

template <index_t dimension>
Grid<dimension>::~Grid() = default;

template <index_t dimension>
Grid<dimension>::Grid(Grid&& other) = default;

template <index_t dimension>
Grid<dimension>& Grid<dimension>::operator=(Grid&& other) = default;

template <index_t dimension>
double Grid<dimension>::cell_length_in_direction(local_index_t axis) const {
    this->check_axis(axis, "cell_length_in_direction");
    return cells_length_[axis];
}

template <index_t dimension>
double Grid<dimension>::cell_size() const {
    // The product of the lengths, which is the cell area in 2D and its volume in 3D.
    double size = 1;
    for (const double length : cells_length_) {
        size *= length;
    }
    return size;
}

template <index_t dimension>
index_t Grid<dimension>::nb_vertices_in_direction(local_index_t axis) const {
    return this->nb_cells_in_direction(axis) + 1;
}

template <index_t dimension>
double Grid<dimension>::grid_line_position(local_index_t axis, index_t line) const {
    // Each line is placed from the origin by a single multiplication, so rounding does not build
    // up along the axis. The line index is not range-checked here.
    return origin_.value(axis) + static_cast<double>(line) * cells_length_[axis];
}

template <index_t dimension>
void Grid<dimension>::check_vertex(const VertexIndices& vertex,
                                   const char* operation) const {
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // Vertex indices run from 0 up to the cell count, inclusive.
        if (vertex[axis] > this->nb_cells_in_direction(axis)) {
            throw QuarzelException("[Grid::", operation, "] Vertex index ", vertex[axis],
                                   " along axis ", axis, " is out of range (",
                                   nb_vertices_in_direction(axis), " vertices).");
        }
    }
}

template <index_t dimension>
index_t Grid<dimension>::default_vertex_index(const VertexIndices& vertex) const {
    check_vertex(vertex, "vertex_index");
    // Horner form starting from the last axis, so axis 0 varies fastest. With 3 by 4 vertices, (2,
    // 1) gives 1 * 3 + 2 = 5. The condition decrements before the body, so the loop visits axes
    // dimension - 2 down to 0.
    index_t index = vertex[dimension - 1];
    for (local_index_t axis = dimension - 1; axis-- > 0;) {
        index = index * nb_vertices_in_direction(axis) + vertex[axis];
    }
    return index;
}

template <index_t dimension>
typename Grid<dimension>::VertexIndices Grid<dimension>::default_vertex_indices(
    index_t index) const {
    if (index >= nb_grid_vertices_) {
        throw QuarzelException("[Grid::vertex_indices] Vertex ", index,
                               " is out of range (", nb_grid_vertices_, " vertices).");
    }
    VertexIndices vertex;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        const index_t nb_vertices = nb_vertices_in_direction(axis);
        // Peels the axes off starting from axis 0, the inverse of default_vertex_index. For
        // example, 5 with 3 by 4 vertices gives 5 % 3 = 2, then 5 / 3 = 1, so (2, 1).
        vertex[axis] = index % nb_vertices;
        index /= nb_vertices;
    }
    return vertex;
}

template <index_t dimension>
Point<dimension> Grid<dimension>::grid_point(const VertexIndices& vertex) const {
    check_vertex(vertex, "grid_point");
    Point<dimension> result;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        result.set_value(axis, grid_line_position(axis, vertex[axis]));
    }
    return result;
}

template <index_t dimension>
Point<dimension> Grid<dimension>::point(index_t vertex) const {
    return grid_point(vertex_indices(vertex));
}

template <index_t dimension>
typename Grid<dimension>::VertexIndices Grid<dimension>::cell_vertex_indices(
    const CellIndices& cell, local_index_t local_vertex) const {
    this->check_cell(cell, "cell_vertex_indices");
    if (local_vertex >= nb_cell_vertices) {
        throw QuarzelException("[Grid::cell_vertex_indices] Local vertex ", local_vertex,
                               " does not exist: a cell has ", nb_cell_vertices,
                               " vertices.");
    }
    VertexIndices vertex = cell;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // Bit `axis` of the local vertex picks the lower or upper side on that axis. In 3D, local
        // vertex 5 (binary 101) is the cell index plus one on axes 0 and 2.
        vertex[axis] += (local_vertex >> axis) & 1u;
    }
    return vertex;
}

template <index_t dimension>
std::array<typename Grid<dimension>::VertexIndices, Grid<dimension>::nb_cell_vertices>
Grid<dimension>::cell_vertices(const CellIndices& cell) const {
    std::array<VertexIndices, nb_cell_vertices> vertices;
    for (local_index_t local_vertex = 0; local_vertex < nb_cell_vertices;
         ++local_vertex) {
        vertices[local_vertex] = cell_vertex_indices(cell, local_vertex);
    }
    return vertices;
}

template <index_t dimension>
local_index_t Grid<dimension>::cell_local_vertex(const CellIndices& cell,
                                                 const VertexIndices& vertex) const {
    this->check_cell(cell, "cell_local_vertex");
    local_index_t local_vertex = 0;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // Inverse of cell_vertex_indices: each axis on the upper side sets its bit, so cell (2, 3)
        // and vertex (3, 3) give 1. An index that is neither cell nor cell + 1 on some axis means
        // the vertex is not a corner of this cell.
        if (vertex[axis] == cell[axis] + 1) {
            local_vertex |= static_cast<local_index_t>(1u << axis);
        } else if (vertex[axis] != cell[axis]) {
            return NO_LID;
        }
    }
    return local_vertex;
}

template <index_t dimension>
absl::optional<std::array<index_t, 2>> Grid<dimension>::cell_range_in_direction(
    local_index_t axis, double low, double high) const {
    const index_t nb_cells = this->nb_cells_in_direction(axis);
    // Written so that NaN bounds fail the test.
    if (!(low <= high && high >= grid_line_position(axis, 0) &&
          low <= grid_line_position(axis, nb_cells))) {
        return absl::nullopt;
    }
    // The floating-point division only gives a first guess; the exact
    // comparisons with the grid lines that follow decide. Lines are
    // non-decreasing, so each loop stops at the boundary it looks for.
    const auto guess = [&](double coordinate) -> index_t {
        const double steps = (coordinate - origin_.value(axis)) / cells_length_[axis];
        if (!(steps > 0)) {
            return 0;
        }
        if (steps >= static_cast<double>(nb_cells - 1)) {
            return nb_cells - 1;
        }
        // A positive step count truncated to a cell index, clamped to the last cell above.
        return static_cast<index_t>(steps);
    };
    // first: the lowest cell whose upper line is at or above low.
    index_t first = guess(low);
    while (first > 0 && grid_line_position(axis, first) >= low) {
        --first;
    }
    while (grid_line_position(axis, first + 1) < low) {
        ++first;
    }
    // last: the highest cell whose lower line is at or below high.
    index_t last = guess(high);
    while (last + 1 < nb_cells && grid_line_position(axis, last + 1) <= high) {
        ++last;
    }
    while (grid_line_position(axis, last) > high) {
        --last;
    }
    if (first > last) {
        return absl::nullopt;
    }
    return std::array<index_t, 2>{{first, last}};
}

template <index_t dimension>
typename Grid<dimension>::CellList Grid<dimension>::cells(
    const Point<dimension>& point) const {
    CellIndices first;
    CellIndices last;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        const double coordinate = point.value(axis);
        const auto range = cell_range_in_direction(axis, coordinate, coordinate);
        if (!range) {
            return {};
        }
        first[axis] = (*range)[0];
        last[axis] = (*range)[1];
    }
    CellList result;
    // A point lying on grid lines belongs to every cell touching it, so in 2D a point on an
    // interior corner gives four cells.
    cartesian_product<dimension>(first, last, result);
    return result;
}

template <index_t dimension>
bool Grid<dimension>::contains(const Point<dimension>& point) const {
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        const double coordinate = point.value(axis);
        if (!(coordinate >= grid_line_position(axis, 0) &&
              coordinate <=
                  grid_line_position(axis, this->nb_cells_in_direction(axis)))) {
            return false;
        }
    }
    return true;
}

template <index_t dimension>
typename Grid<dimension>::CellList Grid<dimension>::cells_around(
    const VertexIndices& vertex) const {
    check_vertex(vertex, "cells_around");
    CellIndices first;
    CellIndices last;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        // Clamped at both borders: an interior vertex gets two cells per axis and a vertex on the
        // first or last line gets one, so a 2D corner vertex has a single cell.
        first[axis] = vertex[axis] == 0 ? 0 : vertex[axis] - 1;
        last[axis] = vertex[axis] == this->nb_cells_in_direction(axis) ? vertex[axis] - 1
                                                                       : vertex[axis];
    }
    CellList result;
    cartesian_product<dimension>(first, last, result);
    return result;
}

template <index_t dimension>
absl::InlinedVector<index_t, 2 * dimension> Grid<dimension>::vertices_around_vertex(
    index_t vertex) const {
    const VertexIndices indices = vertex_indices(vertex);
    absl::InlinedVector<index_t, 2 * dimension> result;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        VertexIndices neighbour = indices;
        if (indices[axis] > 0) {
            --neighbour[axis];
            result.push_back(vertex_index(neighbour));
            // Restores this axis so the upper neighbour differs from the vertex on one axis only.
            // Neighbours come per axis, lower before upper, up to 2 * dimension of them.
            neighbour[axis] = indices[axis];
        }
        if (indices[axis] < this->nb_cells_in_direction(axis)) {
            ++neighbour[axis];
            result.push_back(vertex_index(neighbour));
        }
    }
    return result;
}

template <index_t dimension>
Point<dimension> Grid<dimension>::cell_barycenter(const CellIndices& cell) const {
    this->check_cell(cell, "cell_barycenter");
    Point<dimension> result;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        result.set_value(axis, (grid_line_position(axis, cell[axis]) +
                                grid_line_position(axis, cell[axis] + 1)) /
                                   2);
    }
    return result;
}

template <index_t dimension>
BoundingBox<dimension> Grid<dimension>::grid_bounding_box() const {
    VertexIndices last;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        last[axis] = this->nb_cells_in_direction(axis);
    }
    BoundingBox<dimension> box;
    // Lines grow with their index, so the first and last grid vertices are the extreme corners,
    // and the box over these two spans the whole grid.
    box.add_point(grid_point(VertexIndices{}));
    box.add_point(grid_point(last));
    return box;
}

template class Grid<2>;
template class Grid<3>;

}  // namespace lithra
