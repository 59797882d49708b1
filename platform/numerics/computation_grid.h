// computation_grid.h: a regular grid on which a scalar field is solved, with
// active cells and, per grid vertex, a computation node (a solved unknown)
// and a value node (a stored value).
//
//   ComputationGrid<2>
//   grid(build_grid_from_bbox_target_length_and_maximum_cell_number<2>(box, 10, 1e7));
//   grid.set_inactive_cells(outside_cells);
//   if (auto node = grid.computation_node_from_grid_vertex_indices({i, j})) { ... }
//
// Rules:
// - At construction every cell is active and every grid vertex has a value
//   node; the interior vertices (those with 2^D cells around them) have a
//   computation node, the vertices on the grid's border do not.
// - A computation node is a vertex at which the finite differences can be
//   centred: it keeps it only while every cell around it is active, so
//   set_inactive_cells removes the computation nodes of all the corners of
//   the given cells. A cut grid takes a corner without one as lying outside
//   its domain: the grid's border, and anything touching an inactive cell.
//   remove_computation_node removes one explicitly. Nodes never come back.
//   The solvers do not depend on this rule: their unknowns are the corners
//   of active cells (or of active cell duplicates).
// - Value nodes stay until remove_all_value_nodes_but_computation_nodes,
//   which keeps them only where a computation node remains.
// - Computation nodes are numbered 0, 1, ... over the grid vertices that
//   have one, in increasing grid-vertex order; numbers are recomputed after
//   removals, so a number read before a removal may change.
// - A value node is numbered as its grid vertex, and keeps that number for
//   good: callers store value node numbers across removals. Removed value
//   nodes leave unused numbers below nb_grid_value_nodes().
#pragma once

#include <memory>

#include <absl/types/optional.h>
#include <absl/types/span.h>

#include "platform/mesh/light_regular_grid.h"

namespace lithra {

template <index_t dimension>
class ComputationGrid : public LightRegularGrid<dimension> {
public:
    using CellIndices = lithra::CellIndices<dimension>;
    using VertexIndices = lithra::VertexIndices<dimension>;

    explicit ComputationGrid(LightRegularGrid<dimension>&& grid);
    ComputationGrid(const Point<dimension>& origin,
                    const std::array<index_t, dimension>& cells_number,
                    const std::array<double, dimension>& cells_length);
    ComputationGrid(ComputationGrid&& other);
    ~ComputationGrid() override;

    bool is_cell_active(const CellIndices& cell) const;
    index_t nb_active_cells() const;
    // set_inactive_cells makes the cells inactive (already inactive ones stay
    // so) and drops the computation nodes of their corners.
    void set_inactive_cells(absl::Span<const CellIndices> cells);
    // remove_computation_node drops the computation node of the vertex, if any.
    void remove_computation_node(const VertexIndices& vertex);

    absl::optional<index_t> computation_node_from_grid_vertex_indices(
        const VertexIndices& vertex) const;
    absl::optional<index_t> value_node_from_grid_vertex_indices(
        const VertexIndices& vertex) const;
    index_t nb_computation_nodes() const;
    // nb_grid_value_nodes: value node numbers held by grid vertices run below
    // it (the number of grid vertices).
    index_t nb_grid_value_nodes() const;

protected:
    void remove_all_value_nodes_but_computation_nodes();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

extern template class ComputationGrid<2>;
extern template class ComputationGrid<3>;

}  // namespace lithra
