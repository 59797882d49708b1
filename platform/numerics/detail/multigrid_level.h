// multigrid_level.h: what the multigrid preconditioner needs of one level of
// its hierarchy: the level's matrix (LevelOperator) and the transfer of vectors
// between the level and the next coarser one (LevelTransfer).
//
//   class MyOperator : public LevelOperator { ... };
//   NumericVector y(op.nb_entries());
//   op.apply(x.data(), y.data(), runner);   // y = A x
//
// A level's vectors are plain arrays of nb_entries() doubles laid out as the
// level chooses (a grid level keeps ghost layers around its nodes). Entries
// that are not unknowns (ghosts, nodes of no active cell) have a zero row and
// column in A and a zero smoother scaling; every operation keeps them at zero.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/basic/common.h"
#include "platform/numerics/detail/numeric_vector.h"
#include "platform/numerics/detail/parallel_runner.h"

namespace lithra::detail {

class LevelOperator {
public:
    virtual ~LevelOperator() = default;

    // nb_entries is the length of the level's vectors.
    virtual std::size_t nb_entries() const = 0;
    // apply overwrites y with A x; x and y must not overlap.
    virtual void apply(const double* x, double* y, ParallelRunner& runner) const = 0;
    // smoother_scaling holds, at unknowns, 1 / s_k with s_k the sum over the
    // terms g g^T c of A of c |g_k| ||g||_1 (at least the absolute row sum of
    // A), and 0 elsewhere. The eigenvalues of diag(smoother_scaling) A lie in
    // (0, 1] (Gershgorin), whatever the data: a data point near a cell corner
    // gives its far corners a row much larger than their diagonal, which
    // would stretch the bound of D^-1 A over the whole level.
    virtual const NumericVector& smoother_scaling() const = 0;
    // for_each_entry calls visit(row, column, value) for the terms that add up to
    // A (a position may be visited several times: the values add up).
    virtual void for_each_entry(
        const std::function<void(std::size_t, std::size_t, double)>& visit) const = 0;
};

class LevelTransfer {
public:
    virtual ~LevelTransfer() = default;

    // restrict_residual overwrites coarse with P^T fine.
    virtual void restrict_residual(const double* fine, double* coarse,
                                   ParallelRunner& runner) const = 0;
    // prolongate_add adds P coarse to fine at the fine level's unknowns.
    virtual void prolongate_add(const double* coarse, double* fine,
                                ParallelRunner& runner) const = 0;
};

}  // namespace lithra::detail
