/*
 * Implements the concrete grid on top of Grid. Geometry and index numbering come from the base's
 * default methods, while the grid keeps two attribute managers of its own, one for cells and one
 * for grid vertices. Each manager is sized once at construction to the base's counts. Moves are
 * defaulted, so attributes travel with the grid, and copies go only through clone, which rebuilds
 * the geometry and then copies both managers.
 */
#include "platform/mesh/light_regular_grid.h"

namespace lithra {

template <index_t dimension>
LightRegularGrid<dimension>::LightRegularGrid(
    const Point<dimension>& origin, const std::array<index_t, dimension>& cells_number,
    const std::array<double, dimension>& cells_length)
    : Grid<dimension>(origin, cells_number, cells_length) {
    // This body runs only once the base constructor has accepted the geometry, so the counts are
    // known; a 2 x 3 grid gives 6 cells and 12 grid vertices.
    cell_attributes_.resize(this->nb_cells());
    grid_vertex_attributes_.resize(this->nb_grid_vertices());
}

template <index_t dimension>
LightRegularGrid<dimension>::LightRegularGrid(LightRegularGrid&& other) = default;

template <index_t dimension>
LightRegularGrid<dimension>& LightRegularGrid<dimension>::operator=(
    LightRegularGrid&& other) = default;

template <index_t dimension>
LightRegularGrid<dimension>::~LightRegularGrid() = default;

template <index_t dimension>
LightRegularGrid<dimension> LightRegularGrid<dimension>::clone() const {
    // Counts and lengths are read back axis by axis into the arrays the constructor takes, so the
    // copy gets the same geometry and managers of the same sizes.
    std::array<index_t, dimension> cells_number;
    std::array<double, dimension> cells_length;
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        cells_number[axis] = this->nb_cells_in_direction(axis);
        cells_length[axis] = this->cell_length_in_direction(axis);
    }
    LightRegularGrid copy{this->origin(), cells_number, cells_length};
    // The copy's managers already have the right element counts from its constructor, so this only
    // fills them with this grid's attributes.
    copy.cell_attributes_.copy(cell_attributes_);
    copy.grid_vertex_attributes_.copy(grid_vertex_attributes_);
    return copy;
}

template <index_t dimension>
index_t LightRegularGrid<dimension>::cell_index(const CellIndices& cell) const {
    // The numbering overrides delegate to the base's default scheme, which refining grids may
    // replace.
    return this->default_cell_index(cell);
}

template <index_t dimension>
typename LightRegularGrid<dimension>::CellIndices
LightRegularGrid<dimension>::cell_indices(index_t index) const {
    return this->default_cell_indices(index);
}

template <index_t dimension>
index_t LightRegularGrid<dimension>::vertex_index(const VertexIndices& vertex) const {
    return this->default_vertex_index(vertex);
}

template <index_t dimension>
typename LightRegularGrid<dimension>::VertexIndices
LightRegularGrid<dimension>::vertex_indices(index_t index) const {
    return this->default_vertex_indices(index);
}

template <index_t dimension>
AttributeManager& LightRegularGrid<dimension>::cell_attribute_manager() const {
    // A const method can hand out a writable manager because the members are mutable.
    return cell_attributes_;
}

template <index_t dimension>
AttributeManager& LightRegularGrid<dimension>::grid_vertex_attribute_manager() const {
    return grid_vertex_attributes_;
}

template class LightRegularGrid<2>;
template class LightRegularGrid<3>;

}  // namespace lithra
