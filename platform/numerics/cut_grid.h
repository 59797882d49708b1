// cut_grid.h: a computation grid whose cells may be cut into duplicates, each
// with its own corner value nodes, so that a field solved on it can jump
// across the cuts.
//
//   class MyCutGrid : public CutGrid<2> { ...override the four cut-cell queries... };
//   CutGridFDMCurvatureMinimization<2>(grid, data).compute_scalar_function("field");
//   double v = grid.get_node_value(*grid.value_node_in_cut_grid(cell, 0, duplicate));
//
// Value nodes are the grid vertices' own (numbered by ComputationGrid) and
// then the additional ones, numbered from the grid's count upward. By
// default the grid behaves as an uncut grid: one duplicate, numbered 0, per
// cell, whose corners are the grid vertices' value nodes.
#pragma once

#include <memory>

#include <absl/container/inlined_vector.h>

#include "platform/numerics/computation_grid.h"

namespace lithra {
namespace detail {
class CutSolveCache;
}  // namespace detail
template <index_t dimension>
class CutGridFDMCurvatureMinimization;

template <index_t dimension>
class CutGrid;

template <>
class CutGrid<2> : public ComputationGrid<2> {
public:
    ~CutGrid() override;

    // nb_value_nodes counts the grid vertices' value nodes and the additional ones.
    virtual index_t nb_value_nodes() const;
    // set_node_value / get_node_value of a node below nb_value_nodes(); throws
    // QuarzelException for another index.
    virtual void set_node_value(index_t node, double value);
    virtual double get_node_value(index_t node) const;

    // The cut-cell queries (defaults describe an uncut grid):
    // nb_cell_duplicates: how many duplicates the cell has (1 for an uncut
    // cell), so that solvers can list them.
    virtual index_t nb_cell_duplicates(const CellIndices& cell) const;
    // is_cell_duplicate_active: whether the duplicate takes part in the solve.
    virtual bool is_cell_duplicate_active(const CellIndices& cell,
                                          index_t duplicate) const;
    // value_node_in_cut_grid: the value node at a corner of a duplicate, empty
    // for an inactive one.
    virtual absl::optional<index_t> value_node_in_cut_grid(const CellIndices& cell,
                                                           local_index_t local_vertex,
                                                           index_t duplicate) const;
    // cell_duplicate_index: the active duplicates of the cell that hold the point.
    virtual absl::InlinedVector<index_t, 1> cell_duplicate_index(
        const CellIndices& cell, const Point<2>& point) const;
    // cell_duplicate_index: the duplicate that holds the corner's grid vertex.
    virtual index_t cell_duplicate_index(const CellIndices& cell,
                                         local_index_t local_vertex) const;

    // set_nb_additional_value_nodes adds nb_nodes value nodes, numbered from
    // nb_value_nodes() upward, valued 0; existing nodes and their values are
    // kept (adding 0 changes nothing).
    void set_nb_additional_value_nodes(index_t nb_nodes);
    index_t nb_additional_value_nodes() const { return nb_additional_value_nodes_; }

protected:
    CutGrid(const Point<2>& origin, const std::array<index_t, 2>& cells_number,
            const std::array<double, 2>& cells_length);
    explicit CutGrid(ComputationGrid<2>&& grid);
    CutGrid(CutGrid&& other);

private:
    friend class CutGridFDMCurvatureMinimization<2>;
    void check_node(index_t node, const char* operation) const;

    index_t nb_additional_value_nodes_{0};
    std::vector<double> node_values_;
    // The solver's hierarchy from the last solve on this grid, so that a
    // solve of the same system with other data values skips its set-up; it
    // checks by itself that the system is unchanged.
    std::unique_ptr<detail::CutSolveCache> solve_cache_;
};

}  // namespace lithra
