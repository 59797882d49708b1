// cut_surface_grid.h: a 2D computation grid cut along curves (the lines
// bounding and crossing one surface of a cross-section), so that a field
// solved on it may jump across faults.
//
//   detail::CutSurfaceGrid grid{ComputationGrid<2>{std::move(regular_grid)}};
//   for (const auto* line : lines) grid.add_discontinuity(line->mesh());
//   grid.inactivate_grid_outside_domain();
//   grid.compute_grid_nodes_indexation();
//   CutGridFDMCurvatureMinimization<2>(grid, data).compute_scalar_function("field");
//
// Each cell touched by a curve (a cut cell) holds a small triangulated
// surface of its own into which the curve edges are inserted exactly; the
// groups of triangles that the inserted edges separate are the cell's
// duplicates, each with four corner value nodes: the grid vertex's own node
// where the duplicate holds that corner, otherwise an additional value node
// shared with the duplicates of neighbouring cells on the same side of the
// curves. Calls must come in the order shown above.
//
// Cut cells are visited in increasing linear cell index wherever the order
// matters (which duplicate keeps a grid vertex lying on a curve, numbering of
// the additional nodes), so results are reproducible.
//
// Errors follow the containers: an edge or triangle that must exist raises
// bad_optional_access, a cell that must be cut std::out_of_range, a duplicate
// or corner index out of range std::out_of_range.
#pragma once

#include <memory>

#include <absl/types/optional.h>

#include "platform/basic/uuid.h"
#include "platform/mesh/edged_curve.h"
#include "platform/numerics/cut_grid.h"

namespace lithra {
namespace detail {

class CutSurfaceGrid : public CutGrid<2> {
public:
    // INVALID_INDEX: a node not assigned yet, or a corner without holder.
    static constexpr index_t INVALID_INDEX = 4294967295u;
    // PENDING_NODE: a corner node on a curve, settled at the end of add_discontinuity.
    static constexpr index_t PENDING_NODE = 4294967294u;

    CutSurfaceGrid(const Point<2>& origin, const std::array<index_t, 2>& cells_number,
                   const std::array<double, 2>& cells_length);
    explicit CutSurfaceGrid(ComputationGrid<2>&& grid);
    // The moved-from grid may only be destroyed.
    CutSurfaceGrid(CutSurfaceGrid&& other);
    ~CutSurfaceGrid() override;

    // add_discontinuity splits the active cells that the curve's edges touch
    // (closed cells: an edge along a cell side or through a corner touches
    // the cells on both sides). The curve's uuid and its vertex and edge
    // indices become records of the cut cells' surfaces. A grid vertex lying
    // on a curve at a corner of a touched cell is settled again in all the
    // cells around it: its own node goes to the pieces on one side of the
    // curves through it, whatever earlier curves settled there.
    void add_discontinuity(const EdgedCurve<2>& curve);
    // inactivate_grid_outside_domain makes inactive everything outside the
    // curves: the uncut cells reached from the grid border without crossing a
    // cut cell, the duplicates on the outer side of the curves, the cut cells
    // left with no active duplicate; vertices held only outside lose their
    // computation and value nodes.
    void inactivate_grid_outside_domain();
    // compute_grid_nodes_indexation gives every corner of every active
    // duplicate a value node and adds the additional nodes to the base. At a
    // grid vertex on a curve, pieces touching it share a node exactly when
    // they meet along cell sides the curves leave free next to the vertex.
    // A second call finds nothing to assign and changes nothing.
    void compute_grid_nodes_indexation();

    index_t nb_cell_duplicates(const CellIndices& cell) const override;
    bool is_cell_duplicate_active(const CellIndices& cell,
                                  index_t duplicate) const override;
    absl::optional<index_t> value_node_in_cut_grid(const CellIndices& cell,
                                                   local_index_t local_vertex,
                                                   index_t duplicate) const override;
    absl::InlinedVector<index_t, 1> cell_duplicate_index(
        const CellIndices& cell, const Point<2>& point) const override;
    index_t cell_duplicate_index(const CellIndices& cell,
                                 local_index_t local_vertex) const override;

    // discontinuity_vertex_duplicate: in a cut cell, the duplicate of the
    // triangle that has curve edge `curve_edge` as the side leaving the
    // surface vertex of (curve, curve_vertex) towards its next vertex in the
    // triangle's order (previous false) or its previous one (previous true);
    // empty when the cell is not cut or no such triangle exists. The
    // duplicate may be inactive.
    absl::optional<index_t> discontinuity_vertex_duplicate(const CellIndices& cell,
                                                           const uuid& curve,
                                                           index_t curve_vertex,
                                                           index_t curve_edge,
                                                           bool previous) const;

    bool is_cell_cut(const CellIndices& cell) const;
    index_t nb_cut_cells() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace detail
}  // namespace lithra
