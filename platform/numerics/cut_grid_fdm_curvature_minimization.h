// cut_grid_fdm_curvature_minimization.h: the smooth field that fits data
// points on a cut grid, free to jump across the cuts.
//
//   CutGridFDMCurvatureMinimization<2> solver(cut_grid, data);
//   solver.compute_scalar_function("field");
//   double v = cut_grid.get_node_value(node);   // every value node is set
//
// The unknowns are the value nodes. Every active duplicate of an active cell
// is interpolated bilinearly from its four corner nodes; two duplicates of
// neighbouring cells are coupled by the curvature energy only when they share
// both value nodes of their common side, so the field is smooth on each side
// of a cut and free to jump across it. With no cut this is exactly the
// regular grid's problem (FDMCurvatureMinimization). A data point belongs to
// the first active duplicate holding it, in the order of the grid's cells
// containing it; points held by none are ignored, with one debug line. The
// result is stored on every value node (NaN on nodes of no active
// duplicate) and, for the grid vertices' own nodes, as the grid-vertex
// attribute `name`.
//
// The grid keeps the solver's multigrid hierarchy after a solve: a later
// solver on the same grid whose elements, data positions and weights are
// unchanged (only data values moved, e.g. a horizon's iso-value) skips the
// set-up, and its warm start follows the values' move (see CutSolveCache in
// detail/curvature_solver.h). This costs about 260 bytes per value node for
// the life of the grid.
#pragma once

#include <memory>
#include <optional>

#include <absl/strings/string_view.h>

#include "platform/numerics/cut_grid.h"
#include "platform/numerics/data_constraints_manager.h"

namespace lithra {

namespace detail {
struct CurvatureSolveReport;
}  // namespace detail

template <index_t dimension>
class CutGridFDMCurvatureMinimization;

template <>
class CutGridFDMCurvatureMinimization<2> {
public:
    // grid and data must outlive the solver.
    CutGridFDMCurvatureMinimization(CutGrid<2>& grid,
                                    const DataConstraintsManager<2>& data);
    CutGridFDMCurvatureMinimization(const CutGridFDMCurvatureMinimization&) = delete;
    CutGridFDMCurvatureMinimization& operator=(const CutGridFDMCurvatureMinimization&) =
        delete;
    ~CutGridFDMCurvatureMinimization();

    // use_scalar_function_preconditioning starts the next solve from the
    // attribute `name` of the grid vertices' own nodes and from the stored
    // values of the additional nodes. `grid` must be the solver's grid.
    void use_scalar_function_preconditioning(const CutGrid<2>& grid,
                                             absl::string_view name);
    void compute_scalar_function(absl::string_view name);

    // set_smoothing: the weight of the curvature against the data
    // (dimensionless, see detail/curvature_solver.h), or empty (the default)
    // to choose it from the data by cross-validation. Throws QuarzelException
    // for a weight that is not positive and finite.
    void set_smoothing(std::optional<double> smoothing);

    // last_report: see FDMCurvatureMinimization::last_report.
    const detail::CurvatureSolveReport& last_report() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
