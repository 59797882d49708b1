// grid.h: a regular grid placed in space: cells of equal size along each
// axis, the grid vertices at their corners, and point location.
//
//   const Grid<2>& grid = light_regular_grid;
//   for (const auto& cell : grid.cells(Point<2>{{1.5, 2.0}})) { ... }  // 1, 2 or 4 cells
//   Point<2> corner = grid.grid_point(grid.cell_vertex_indices(cell, 3));
//
// Grid lines. The position of grid line `line` along `axis` is
//     origin().value(axis) + line * cell_length_in_direction(axis)
// evaluated in double precision by grid_line_position() and by nothing else:
// grid points, the grid's box, cell barycenters, point location and the
// rasterisation of segments all read the line positions from it, so that a
// point written from grid_point() is found exactly on its grid lines.
// Point location compares the point's coordinates with these doubles
// exactly, with no tolerance.
//
// Local vertex numbering of a cell: bit a of the local index set means one
// step up along axis a. In 2D, local vertex 0 is grid vertex (i, j), 1 is
// (i + 1, j), 2 is (i, j + 1) and 3 is (i + 1, j + 1); in 3D, 4 to 7 repeat
// 0 to 3 one step up along axis 2.
//
// A grid vertex is addressed by its indices, one per axis (0 to the number of
// cells along that axis, inclusive); its linear index runs axis 0 fastest.
// Operations taking cells, vertices, local vertices or axes throw
// QuarzelException when they are out of range, and change nothing.
#pragma once

#include <array>

#include <absl/container/inlined_vector.h>

#include "platform/geometry/bounding_box.h"
#include "platform/geometry/point.h"
#include "platform/mesh/cell_array.h"

namespace lithra {

// VertexIndices: indices of a grid vertex, one per axis, axis 0 first.
template <index_t dimension>
using VertexIndices = std::array<index_t, dimension>;

template <index_t dimension>
class Grid : public CellArray<dimension> {
public:
    using CellIndices = lithra::CellIndices<dimension>;
    using VertexIndices = lithra::VertexIndices<dimension>;
    static constexpr local_index_t nb_cell_vertices = 1u << dimension;
    // CellList: the cells around a point or a grid vertex, at most 2^dimension.
    using CellList = absl::InlinedVector<CellIndices, 1u << dimension>;

    ~Grid() override;

    const Point<dimension>& origin() const { return origin_; }
    double cell_length_in_direction(local_index_t axis) const;
    // cell_size: the volume (area in 2D) of one cell.
    double cell_size() const;

    index_t nb_grid_vertices() const { return nb_grid_vertices_; }
    index_t nb_vertices_in_direction(local_index_t axis) const;
    // vertex_index: linear index of the grid vertex (see the banner).
    virtual index_t vertex_index(const VertexIndices& vertex) const = 0;
    // vertex_indices: inverse of vertex_index; throws if index is too large.
    virtual VertexIndices vertex_indices(index_t index) const = 0;

    // grid_line_position: see "Grid lines" in the banner. `line` may go from
    // 0 to nb_cells_in_direction(axis), inclusive.
    double grid_line_position(local_index_t axis, index_t line) const;
    Point<dimension> grid_point(const VertexIndices& vertex) const;
    // point: position of the grid vertex of linear index `vertex`.
    Point<dimension> point(index_t vertex) const;

    // cell_vertex_indices: the grid vertex at local vertex `local_vertex`
    // (0 to 2^dimension - 1) of the cell.
    VertexIndices cell_vertex_indices(const CellIndices& cell,
                                      local_index_t local_vertex) const;
    // cell_vertices: the cell's grid vertices in local vertex order.
    std::array<VertexIndices, nb_cell_vertices> cell_vertices(
        const CellIndices& cell) const;
    // cell_local_vertex: which local vertex of the cell `vertex` is, or NO_LID
    // when it is not a corner of the cell. A plain local index rather than an
    // optional: callers index per-corner arrays with it, and a bounds-checked
    // lookup then reports a vertex that is not a corner.
    local_index_t cell_local_vertex(const CellIndices& cell,
                                    const VertexIndices& vertex) const;

    // cells: every cell whose closed box contains the point, in increasing
    // linear index order (default numbering): one cell inside a cell, two on
    // a grid line (2D) or face (3D), up to 2^dimension at a grid vertex; none
    // outside the grid or when a coordinate is NaN.
    CellList cells(const Point<dimension>& point) const;
    // cell_range_in_direction: the first and last cells along `axis` whose
    // closed slab between two grid lines meets the interval [low, high];
    // empty when none does (or a bound is NaN). The cells between them all
    // meet it.
    absl::optional<std::array<index_t, 2>> cell_range_in_direction(local_index_t axis,
                                                                   double low,
                                                                   double high) const;
    // contains: whether the point lies in the grid's closed box.
    bool contains(const Point<dimension>& point) const;
    // cells_around: the cells having the grid vertex as a corner, in
    // increasing linear index order (default numbering).
    CellList cells_around(const VertexIndices& vertex) const;
    // vertices_around_vertex: linear indices of the grid vertices one step
    // away along an axis, for axis 0 to dimension - 1: the previous one, then
    // the next one, where they exist.
    absl::InlinedVector<index_t, 2 * dimension> vertices_around_vertex(
        index_t vertex) const;
    // cell_barycenter: per axis, the middle of the cell's two grid lines.
    Point<dimension> cell_barycenter(const CellIndices& cell) const;
    // grid_bounding_box: from the first to the last grid line on each axis.
    BoundingBox<dimension> grid_bounding_box() const;

    // grid_vertex_attribute_manager: one element per grid vertex, indexed by
    // vertex_index. Handed out from const: attributes are data carried by
    // the grid.
    virtual AttributeManager& grid_vertex_attribute_manager() const = 0;

protected:
    // Throws when the origin or a length is not finite, a length is not
    // positive, the last grid line is not finite, the first or last cell
    // along an axis has zero width in double precision (a length too small
    // for the origin's magnitude), or there would be more than 2^32 - 2 grid
    // vertices; and for the cell counts as CellArray does.
    Grid(const Point<dimension>& origin,
         const std::array<index_t, dimension>& cells_number,
         const std::array<double, dimension>& cells_length);
    Grid(Grid&& other);
    Grid& operator=(Grid&& other);

    index_t default_vertex_index(const VertexIndices& vertex) const;
    VertexIndices default_vertex_indices(index_t index) const;
    void check_vertex(const VertexIndices& vertex, const char* operation) const;

private:
    Point<dimension> origin_;
    std::array<double, dimension> cells_length_;
    index_t nb_grid_vertices_;
};

extern template class Grid<2>;
extern template class Grid<3>;

}  // namespace lithra
