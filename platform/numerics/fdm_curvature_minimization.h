// fdm_curvature_minimization.h: the smooth field that fits data points on a
// computation grid, by finite-difference curvature minimisation.
//
//   FDMCurvatureMinimization<3> solver(grid, data);
//   solver.use_scalar_function_preconditioning(grid, "previous");   // optional warm
//   start solver.compute_scalar_function("field");   // grid-vertex attribute "field"
//
// The field minimises the weighted misfit at the data points (trilinear or
// bilinear interpolation inside their cell) plus a curvature energy over the
// active cells; the energy, its weights and the solver (multigrid-
// preconditioned conjugate gradients, linear in the number of nodes) are
// described in detail/curvature_solver.h. The unknowns are the corners of
// the active cells; other grid vertices get NaN. Data points outside every
// active cell are ignored, with one debug line that counts them.
// compute_scalar_function throws QuarzelException when no data point of
// positive weight lies in an active cell, or for non-finite data.
#pragma once

#include <memory>
#include <optional>

#include <absl/strings/string_view.h>

#include "platform/numerics/computation_grid.h"
#include "platform/numerics/data_constraints_manager.h"

namespace lithra {

namespace detail {
struct CurvatureSolveReport;
}  // namespace detail

template <index_t dimension>
class FDMCurvatureMinimization {
public:
    // grid and data must outlive the solver.
    FDMCurvatureMinimization(ComputationGrid<dimension>& grid,
                             const DataConstraintsManager<dimension>& data);
    FDMCurvatureMinimization(const FDMCurvatureMinimization&) = delete;
    FDMCurvatureMinimization& operator=(const FDMCurvatureMinimization&) = delete;
    ~FDMCurvatureMinimization();

    // use_scalar_function_preconditioning starts the next solve from the
    // grid-vertex attribute `name` of `grid` (which must have as many
    // vertices as the solver's grid). Throws when the attribute is missing.
    void use_scalar_function_preconditioning(const Grid<dimension>& grid,
                                             absl::string_view name);
    // compute_scalar_function solves and stores the field as the grid-vertex
    // double attribute `name`, replacing the values of an existing one.
    void compute_scalar_function(absl::string_view name);

    // set_smoothing: the weight of the curvature against the data
    // (dimensionless, see detail/curvature_solver.h), or empty (the default)
    // to choose it from the data by cross-validation. Throws QuarzelException
    // for a weight that is not positive and finite.
    void set_smoothing(std::optional<double> smoothing);

    // last_report: iterations, residual, misfit and smoothing of the last
    // solve. A solve that stops short of its tolerance is not an error: it
    // logs a warning and its report says so.
    const detail::CurvatureSolveReport& last_report() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
