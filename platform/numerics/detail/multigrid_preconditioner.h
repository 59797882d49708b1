// multigrid_preconditioner.h: one V-cycle over a hierarchy of levels, used as
// the preconditioner of the conjugate gradient of the curvature solver.
//
//   MultigridPreconditioner preconditioner(std::move(levels), std::move(transfers), {});
//   preconditioner.apply(residual.data(), correction.data(), runner);   // z = B r
//
// Each level but the coarsest is smoothed by a Chebyshev polynomial in S A
// (S the level's smoother scaling, see multigrid_level.h, which puts the
// spectrum in (0, 1]), fitted to [1 / smoothing_range, 1], before and after
// the coarse correction; the coarsest level is solved exactly by a sparse
// Cholesky factorisation. The pre- and post-smoothers are the same
// polynomial, so B is symmetric positive definite whatever the coarse
// operators are, as conjugate gradients need.
//
// Cost: memory of four vectors per level beside the operators; a V-cycle costs
// about 2 * smoothing_degree + 1 applications of the finest operator. The
// factorisation is done once, at construction, on the coarsest level only.
#pragma once

#include <memory>
#include <vector>

#include "platform/numerics/detail/multigrid_level.h"
#include "platform/numerics/detail/parallel_runner.h"

namespace lithra::detail {

struct MultigridSettings {
    // Applications of the operator per smoothing (pre or post).
    index_t smoothing_degree = 3;
    // Ratio between the largest and smallest eigenvalue of S A the
    // smoother damps; the smaller ones are left to the coarser levels.
    double smoothing_range = 30;
};

class MultigridPreconditioner {
public:
    // levels[0] is the finest level; transfers[l] links level l to l + 1
    // (levels.size() - 1 of them). Throws QuarzelException when the coarsest
    // level cannot be factorised.
    MultigridPreconditioner(std::vector<std::unique_ptr<LevelOperator>> levels,
                            std::vector<std::unique_ptr<LevelTransfer>> transfers,
                            const MultigridSettings& settings);
    ~MultigridPreconditioner();
    // Forbids copy: the levels' work vectors are owned.
    MultigridPreconditioner(const MultigridPreconditioner&) = delete;
    MultigridPreconditioner& operator=(const MultigridPreconditioner&) = delete;

    index_t nb_levels() const;
    const LevelOperator& level(index_t level) const;

    // apply overwrites correction with B residual (finest-level vectors).
    void apply(const double* residual, double* correction, ParallelRunner& runner);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra::detail
