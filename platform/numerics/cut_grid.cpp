/*
 * Implements CutGrid<2> with uncut defaults: each cell has one active duplicate, numbered 0, whose
 * corners map to the grid vertices' value nodes. Value nodes are the grid's own followed by the
 * additional ones, and node values are stored lazily in a vector indexed by value node number. The
 * move constructor carries over the additional count, the values and the solve cache along with
 * the base grid.
 */
#include "platform/numerics/cut_grid.h"

#include "platform/numerics/detail/curvature_solver.h"

namespace lithra {

CutGrid<2>::CutGrid(const Point<2>& origin, const std::array<index_t, 2>& cells_number,
                    const std::array<double, 2>& cells_length)
    : ComputationGrid<2>(origin, cells_number, cells_length) {}

CutGrid<2>::CutGrid(ComputationGrid<2>&& grid) : ComputationGrid<2>(std::move(grid)) {}

CutGrid<2>::CutGrid(CutGrid&& other)
    : ComputationGrid<2>(std::move(other)),
      nb_additional_value_nodes_(other.nb_additional_value_nodes_),
      node_values_(std::move(other.node_values_)),
      solve_cache_(std::move(other.solve_cache_)) {}

CutGrid<2>::~CutGrid() = default;

index_t CutGrid<2>::nb_value_nodes() const {
    return nb_grid_value_nodes() + nb_additional_value_nodes_;
}

// Builds an error message with the operation name and the current node count.
void CutGrid<2>::check_node(index_t node, const char* operation) const {
    if (node >= nb_value_nodes()) {
        throw QuarzelException("[CutGrid::", operation, "] Value node ", node,
                               " does not exist: the grid has ", nb_value_nodes(), ".");
    }
}

void CutGrid<2>::set_node_value(index_t node, double value) {
    check_node(node, "set_node_value");
    // Stored values follow the current numbering; grow lazily so grids that
    // are never solved cost nothing.
    if (node_values_.size() < nb_value_nodes())
        node_values_.resize(nb_value_nodes(), 0.0);
    node_values_[node] = value;
}

double CutGrid<2>::get_node_value(index_t node) const {
    check_node(node, "get_node_value");
    // A node that was never stored reads as 0, so reads never allocate.
    return node < node_values_.size() ? node_values_[node] : 0.0;
}

index_t CutGrid<2>::nb_cell_duplicates(const CellIndices& cell) const {
    return 1;
}

bool CutGrid<2>::is_cell_duplicate_active(const CellIndices& cell,
                                          index_t duplicate) const {
    return true;
}

// The duplicate is ignored; the result is empty where the corner's grid vertex has lost its value
// node.
absl::optional<index_t> CutGrid<2>::value_node_in_cut_grid(const CellIndices& cell,
                                                           local_index_t local_vertex,
                                                           index_t duplicate) const {
    return value_node_from_grid_vertex_indices(cell_vertex_indices(cell, local_vertex));
}

absl::InlinedVector<index_t, 1> CutGrid<2>::cell_duplicate_index(
    const CellIndices& cell, const Point<2>& point) const {
    return {0};
}

index_t CutGrid<2>::cell_duplicate_index(const CellIndices& cell,
                                         local_index_t local_vertex) const {
    return 0;
}

void CutGrid<2>::set_nb_additional_value_nodes(index_t nb_nodes) {
    // Each call adds to the existing count: adding 2 and then 1 to 12 grid nodes gives 15, and
    // stored values stay.
    nb_additional_value_nodes_ += nb_nodes;
}

}  // namespace lithra
