/*
 * Implements ComputationGrid: a regular grid that tracks active cells, computation nodes and value
 * nodes. Computation nodes start on the interior vertices and are only ever removed, either
 * directly or by deactivating cells; their numbering is recomputed lazily after removals. Value
 * nodes keep their grid-vertex number, so only a presence flag is stored. All per-grid state lives
 * in Impl, which is built from the grid after the base class.
 */
#include "platform/numerics/computation_grid.h"

#include <vector>

namespace lithra {
namespace {

// Node flags per grid vertex, with a numbering recomputed on demand after
// removals, so that removing many nodes one by one stays linear.
class NodeNumbering {
public:
    // present: one flag per grid vertex, set where the vertex has a node.
    explicit NodeNumbering(std::vector<std::uint8_t> present)
        : present_(std::move(present)) {}

    // vertex is a flat grid-vertex index below the size of the flag vector; no numbering is needed
    // to answer.
    bool has(index_t vertex) const { return present_[vertex] != 0; }
    // Only a real removal marks the numbering stale, so removing a node twice costs nothing more.
    void remove(index_t vertex) {
        if (present_[vertex]) {
            present_[vertex] = 0;
            is_numbered_ = false;
        }
    }
    // The first lookup after removals renumbers in one pass. For example, with flags 0,1,1,0 the
    // two present vertices get 0 and 1; if the second is removed, the third becomes 0.
    absl::optional<index_t> node(index_t vertex) const {
        if (!present_[vertex])
            return absl::nullopt;
        number();
        return numbers_[vertex];
    }
    index_t nb_nodes() const {
        number();
        return nb_nodes_;
    }

private:
    // Numbers the present vertices in increasing vertex order; absent ones get NO_ID.
    void number() const {
        if (is_numbered_)
            return;
        numbers_.assign(present_.size(), NO_ID);
        nb_nodes_ = 0;
        for (std::size_t v = 0; v < present_.size(); ++v) {
            if (present_[v])
                numbers_[v] = nb_nodes_++;
        }
        is_numbered_ = true;
    }

    std::vector<std::uint8_t> present_;
    mutable bool is_numbered_{false};
    mutable std::vector<index_t> numbers_;
    mutable index_t nb_nodes_{0};
};

// interior_vertices flags the vertices that have 2^D cells around them.
template <index_t dimension>
std::vector<std::uint8_t> interior_vertices(const Grid<dimension>& grid) {
    // Vertices start as interior and are cleared when any axis index is 0 or equals that axis's
    // cell count. On a 3 x 2 cell grid this leaves (1, 1) and (2, 1) of the 12 vertices.
    std::vector<std::uint8_t> interior(grid.nb_grid_vertices(), 1);
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        const auto vertex = grid.vertex_indices(v);
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            if (vertex[axis] == 0 || vertex[axis] == grid.nb_cells_in_direction(axis)) {
                interior[v] = 0;
            }
        }
    }
    return interior;
}

}  // namespace

template <index_t dimension>
class ComputationGrid<dimension>::Impl {
public:
    // Every cell starts active and every grid vertex starts with a value node.
    explicit Impl(const Grid<dimension>& grid)
        : active_cells(grid.nb_cells(), 1),
          nb_active_cells(grid.nb_cells()),
          computation_nodes(interior_vertices(grid)),
          has_value_node(grid.nb_grid_vertices(), 1) {}

    std::vector<std::uint8_t> active_cells;
    index_t nb_active_cells;
    NodeNumbering computation_nodes;
    // Value nodes are numbered as their vertex: only presence is stored.
    std::vector<std::uint8_t> has_value_node;
};

// The base grid is initialised before impl_, so Impl can read the grid's sizes through *this.
template <index_t dimension>
ComputationGrid<dimension>::ComputationGrid(LightRegularGrid<dimension>&& grid)
    : LightRegularGrid<dimension>(std::move(grid)),
      impl_(std::make_unique<Impl>(*this)) {}

template <index_t dimension>
ComputationGrid<dimension>::ComputationGrid(
    const Point<dimension>& origin, const std::array<index_t, dimension>& cells_number,
    const std::array<double, dimension>& cells_length)
    : LightRegularGrid<dimension>(origin, cells_number, cells_length),
      impl_(std::make_unique<Impl>(*this)) {}

// Takes over other's Impl together with its grid.
template <index_t dimension>
ComputationGrid<dimension>::ComputationGrid(ComputationGrid&& other)
    : LightRegularGrid<dimension>(std::move(other)), impl_(std::move(other.impl_)) {}

template <index_t dimension>
ComputationGrid<dimension>::~ComputationGrid() = default;

// cell_index turns the cell's per-axis indices into the flat index used by the flag vector.
template <index_t dimension>
bool ComputationGrid<dimension>::is_cell_active(const CellIndices& cell) const {
    return impl_->active_cells[this->cell_index(cell)] != 0;
}

template <index_t dimension>
index_t ComputationGrid<dimension>::nb_active_cells() const {
    return impl_->nb_active_cells;
}

// The count drops only when a cell turns from active to inactive, so repeated or already inactive
// cells count once; for example {2,0},{2,1},{2,1} on six cells leaves four.
template <index_t dimension>
void ComputationGrid<dimension>::set_inactive_cells(absl::Span<const CellIndices> cells) {
    for (const auto& cell : cells) {
        auto& active = impl_->active_cells[this->cell_index(cell)];
        if (active) {
            active = 0;
            --impl_->nb_active_cells;
        }
    }
    // Every corner of each given cell loses its computation node, since it now touches an inactive
    // cell; corners already without one are left unchanged.
    for (const auto& cell : cells) {
        for (local_index_t corner = 0; corner < Grid<dimension>::nb_cell_vertices;
             ++corner) {
            impl_->computation_nodes.remove(
                this->vertex_index(this->cell_vertex_indices(cell, corner)));
        }
    }
}

template <index_t dimension>
void ComputationGrid<dimension>::remove_computation_node(const VertexIndices& vertex) {
    impl_->computation_nodes.remove(this->vertex_index(vertex));
}

template <index_t dimension>
absl::optional<index_t>
ComputationGrid<dimension>::computation_node_from_grid_vertex_indices(
    const VertexIndices& vertex) const {
    return impl_->computation_nodes.node(this->vertex_index(vertex));
}

template <index_t dimension>
absl::optional<index_t> ComputationGrid<dimension>::value_node_from_grid_vertex_indices(
    const VertexIndices& vertex) const {
    // The value node number is the flat vertex index itself.
    const index_t index = this->vertex_index(vertex);
    if (!impl_->has_value_node[index])
        return absl::nullopt;
    return index;
}

template <index_t dimension>
index_t ComputationGrid<dimension>::nb_computation_nodes() const {
    return impl_->computation_nodes.nb_nodes();
}

template <index_t dimension>
index_t ComputationGrid<dimension>::nb_grid_value_nodes() const {
    // Counts every grid vertex, including those whose value node was removed.
    return this->nb_grid_vertices();
}

template <index_t dimension>
void ComputationGrid<dimension>::remove_all_value_nodes_but_computation_nodes() {
    // has does not trigger renumbering; a vertex without a computation node also loses its value
    // node.
    for (index_t v = 0; v < this->nb_grid_vertices(); ++v) {
        if (!impl_->computation_nodes.has(v)) {
            impl_->has_value_node[v] = 0;
        }
    }
}

// Explicit instantiations for 2 and 3 dimensions, matching the extern declarations.
template class ComputationGrid<2>;
template class ComputationGrid<3>;

}  // namespace lithra
