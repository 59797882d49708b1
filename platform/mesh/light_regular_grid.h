// light_regular_grid.h: the concrete regular grid: an origin, a number of
// cells and a cell length per axis, and attributes on cells and grid vertices.
//
//   LightRegularGrid<2> grid{Point<2>{{0, 0}}, {{10, 5}}, {{1.0, 2.0}}};
//   auto values = grid.grid_vertex_attribute_manager()
//       .find_or_create_attribute<VariableAttribute, double>("values", 0.0);
//   LightRegularGrid<2> moved{std::move(grid)};    // `grid` may only be destroyed
//                                                  // or assigned to now
//
// Numbering, local vertices, grid lines and point location are those of
// grid.h and cell_array.h. The numbering and attribute operations are
// virtual so that grids of other modules built on this one (computation
// grids, cut grids) may refine them.
#pragma once

#include "platform/mesh/grid.h"

namespace lithra {

template <index_t dimension>
class LightRegularGrid : public Grid<dimension> {
public:
    using CellIndices = lithra::CellIndices<dimension>;
    using VertexIndices = lithra::VertexIndices<dimension>;

    // origin: position of grid vertex (0, ..., 0); cells_number: number of
    // cells along each axis; cells_length: cell length along each axis, in
    // the units of the origin. Throws QuarzelException when a count is zero,
    // a length or coordinate is not finite or a length not positive, or the
    // grid would have more than 2^32 - 2 cells or grid vertices (see Grid).
    // The attribute managers start with no attribute.
    LightRegularGrid(const Point<dimension>& origin,
                     const std::array<index_t, dimension>& cells_number,
                     const std::array<double, dimension>& cells_length);
    // Moves take the attributes along; the moved-from grid may only be
    // destroyed or assigned to.
    LightRegularGrid(LightRegularGrid&& other);
    LightRegularGrid& operator=(LightRegularGrid&& other);
    ~LightRegularGrid() override;

    // clone: an independent grid with the same geometry and deep copies of
    // every attribute. Copies are explicit because attributes may be large.
    LightRegularGrid clone() const;

    index_t cell_index(const CellIndices& cell) const override;
    CellIndices cell_indices(index_t index) const override;
    index_t vertex_index(const VertexIndices& vertex) const override;
    VertexIndices vertex_indices(index_t index) const override;
    AttributeManager& cell_attribute_manager() const override;
    AttributeManager& grid_vertex_attribute_manager() const override;

private:
    // Mutable: attributes are handed out from const grids (see grid.h).
    mutable AttributeManager cell_attributes_;
    mutable AttributeManager grid_vertex_attributes_;
};

extern template class LightRegularGrid<2>;
extern template class LightRegularGrid<3>;

}  // namespace lithra
