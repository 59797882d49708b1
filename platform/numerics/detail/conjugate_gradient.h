// conjugate_gradient.h: preconditioned conjugate gradients on one level's
// vectors, stopped on the residual relative to the right-hand side.
//
//   auto result = solve_conjugate_gradient(op, precondition, b, x, 1e-8, 200, runner);
//   if (!result.converged) { ... }
//
// x holds the starting guess on entry (a good guess stops after few
// iterations, none when it already meets the tolerance) and the last iterate
// on return. Convergence is confirmed on the recomputed residual b - A x, not
// on the recurrence's, which drifts on long runs.
#pragma once

#include "platform/numerics/detail/numeric_vector.h"

#include <functional>
#include <vector>

#include "platform/numerics/detail/multigrid_level.h"

namespace lithra::detail {

struct ConjugateGradientResult {
    index_t nb_iterations = 0;
    // ||b - A x|| / ||b|| at the returned x (0 when b is zero).
    double relative_residual = 0;
    bool converged = false;
};

// precondition(r, z) overwrites z with M r, M symmetric positive definite.
using Preconditioner = std::function<void(const double* residual, double* correction)>;

// relative_residual returns ||b - A x|| / ||b|| (0 when b is zero).
double relative_residual(const LevelOperator& op, const NumericVector& b,
                         const NumericVector& x, ParallelRunner& runner);

ConjugateGradientResult solve_conjugate_gradient(const LevelOperator& op,
                                                 const Preconditioner& precondition,
                                                 const NumericVector& b, NumericVector& x,
                                                 double tolerance, index_t max_iterations,
                                                 ParallelRunner& runner);

}  // namespace lithra::detail
