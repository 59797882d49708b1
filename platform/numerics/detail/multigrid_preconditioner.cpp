/*
 * Applies one multigrid V-cycle as a preconditioner. The constructor takes ownership of the level
 * operators and transfers, sizes each level's work vectors and factorises the coarsest level once.
 * apply enters cycle at level 0. cycle recurses down one level at a time: it pre-smooths,
 * restricts the residual into the next level's rhs, corrects from that level's solution and
 * post-smooths. At the last level it stops at CoarsestSolver. The scratch vectors are reused on
 * every call, so one preconditioner must not run two apply calls at once.
 */
#include "platform/numerics/detail/multigrid_preconditioner.h"

#include <algorithm>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include "platform/basic/quarzel_exception.h"

namespace lithra::detail {
namespace {

// Passed as min_items_per_chunk, so ParallelRunner::run spreads a vector loop over threads only
// from 2 * 16384 = 32768 entries; shorter levels run on the calling thread alone.
constexpr index_t VECTOR_CHUNK = 16384;

// Per-level state; product and direction are sized only on levels that have a transfer, and rhs
// and solution only on levels after the finest, so the other vectors stay empty.
struct Level {
    std::unique_ptr<LevelOperator> op;
    // Transfer to the next coarser level; null on the coarsest.
    std::unique_ptr<LevelTransfer> transfer;
    // Right-hand side and solution of the level's correction equation (coarse
    // levels only; the finest uses the caller's vectors).
    NumericVector rhs;
    NumericVector solution;
    // Scratch vectors of the smoother.
    NumericVector product;
    NumericVector direction;
};

// Exact solver of the coarsest level over its unknowns.
class CoarsestSolver {
public:
    // Keeps only the unknowns whose smoother scaling is nonzero: with scalings [2, 0, 5], entries_
    // becomes [0, 2] and compact_ becomes [0, NO_ID, 1], and the factorised matrix is 2 by 2.
    explicit CoarsestSolver(const LevelOperator& op) {
        const NumericVector& smoother_scaling = op.smoother_scaling();
        compact_.assign(op.nb_entries(), NO_ID);
        for (std::size_t k = 0; k < smoother_scaling.size(); ++k) {
            if (smoother_scaling[k] == 0)
                continue;
            compact_[k] = static_cast<index_t>(entries_.size());
            entries_.push_back(k);
        }
        // Entries in a row or column of a dropped unknown are skipped; setFromTriplets adds up
        // repeated (row, column) pairs, so an operator may report one position several times.
        std::vector<Eigen::Triplet<double>> triplets;
        op.for_each_entry([&](std::size_t row, std::size_t column, double value) {
            if (compact_[row] == NO_ID || compact_[column] == NO_ID)
                return;
            triplets.emplace_back(compact_[row], compact_[column], value);
        });
        const Eigen::Index size = static_cast<Eigen::Index>(entries_.size());
        Eigen::SparseMatrix<double> matrix(size, size);
        matrix.setFromTriplets(triplets.begin(), triplets.end());
        factorisation_.compute(matrix);
        // A failed factorisation throws here, at construction, so solve never runs on a bad
        // factor.
        if (factorisation_.info() != Eigen::Success) {
            throw QuarzelException(
                "[MultigridPreconditioner::MultigridPreconditioner] The ",
                "coarsest level of ", size, " unknowns cannot be factorised.");
        }
        // Sized once so that solve only fills it in place.
        rhs_.resize(size);
    }

    // Gathers the kept entries of rhs into compact order, solves, and scatters the result back;
    // nb_entries must be the level's size.
    void solve(const double* rhs, double* solution, std::size_t nb_entries) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            rhs_[i] = rhs[entries_[i]];
        const Eigen::VectorXd result = factorisation_.solve(rhs_);
        // Zeroing first leaves every dropped unknown at 0 in the solution, whatever the buffer
        // held.
        std::fill(solution, solution + nb_entries, 0.0);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            solution[entries_[i]] = result[i];
    }

private:
    // Maps a level entry to its row in the factorised matrix, or NO_ID when the entry was dropped;
    // entries_ is its inverse.
    std::vector<index_t> compact_;
    std::vector<std::size_t> entries_;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> factorisation_;
    Eigen::VectorXd rhs_;
};

}  // namespace

struct MultigridPreconditioner::Impl {
    std::vector<Level> levels;
    MultigridSettings settings;
    std::unique_ptr<CoarsestSolver> coarsest;

    // smooth improves x towards A x = b with a Chebyshev polynomial in S A,
    // S the smoother scaling, whose spectrum lies in (0, 1]; from_zero: x
    // holds nothing yet and is overwritten.
    void smooth(Level& level, const double* b, double* x, bool from_zero,
                ParallelRunner& runner) const {
        const LevelOperator& op = *level.op;
        const double* smoother_scaling = op.smoother_scaling().data();
        const index_t size = static_cast<index_t>(op.nb_entries());
        // With smoothing_range 30: lower = 1/30, theta is about 0.517, delta about 0.483 and sigma
        // about 1.069; theta and delta are the centre and half-width of the damped interval.
        const double upper = 1;  // Gershgorin bound of S A
        const double lower = upper / settings.smoothing_range;
        const double theta = 0.5 * (upper + lower);
        const double delta = 0.5 * (upper - lower);
        const double sigma = theta / delta;
        double rho = 1 / sigma;
        double* d = level.direction.data();
        double* y = level.product.data();
        // With x = 0 the residual is b itself, so the first step skips one operator application.
        if (from_zero) {
            runner.run(
                size,
                [&](index_t begin, index_t end, index_t) {
                    for (index_t k = begin; k < end; ++k) {
                        d[k] = smoother_scaling[k] * b[k] / theta;
                        x[k] = d[k];
                    }
                },
                VECTOR_CHUNK);
        } else {
            // y = A x, giving the residual b - y for the first Chebyshev step.
            op.apply(x, y, runner);
            runner.run(
                size,
                [&](index_t begin, index_t end, index_t) {
                    for (index_t k = begin; k < end; ++k) {
                        d[k] = smoother_scaling[k] * (b[k] - y[k]) / theta;
                        x[k] += d[k];
                    }
                },
                VECTOR_CHUNK);
        }
        // Each further step costs one application of the operator, so a smoothing from zero
        // applies the operator smoothing_degree - 1 times and any other smoothing smoothing_degree
        // times.
        for (index_t step = 1; step < settings.smoothing_degree; ++step) {
            op.apply(x, y, runner);
            // The three-term Chebyshev recurrence: rho follows 1 / (2 sigma - rho), and d mixes
            // the previous direction with the scaled new residual.
            const double next_rho = 1 / (2 * sigma - rho);
            const double keep = next_rho * rho;
            const double push = 2 * next_rho / delta;
            runner.run(
                size,
                [&](index_t begin, index_t end, index_t) {
                    for (index_t k = begin; k < end; ++k) {
                        d[k] = keep * d[k] + push * smoother_scaling[k] * (b[k] - y[k]);
                        x[k] += d[k];
                    }
                },
                VECTOR_CHUNK);
            rho = next_rho;
        }
    }

    void cycle(index_t l, const double* b, double* x, ParallelRunner& runner) {
        Level& level = levels[l];
        // The last level has no transfer or smoother vectors and is solved exactly instead.
        if (l + 1 == levels.size()) {
            coarsest->solve(b, x, level.op->nb_entries());
            return;
        }
        // The pre-smoothing starts from zero and overwrites x, so whatever x held on entry is
        // never read.
        smooth(level, b, x, true, runner);
        // product is free again once smooth returns, so it holds the residual b - A x until the
        // restriction has read it.
        double* y = level.product.data();
        level.op->apply(x, y, runner);
        runner.run(
            static_cast<index_t>(level.op->nb_entries()),
            [&](index_t begin, index_t end, index_t) {
                for (index_t k = begin; k < end; ++k)
                    y[k] = b[k] - y[k];
            },
            VECTOR_CHUNK);
        Level& coarse = levels[l + 1];
        level.transfer->restrict_residual(y, coarse.rhs.data(), runner);
        // The coarse level writes its own solution from scratch, through a smoothing from zero or
        // the exact solve, so coarse.solution needs no reset between calls.
        cycle(l + 1, coarse.rhs.data(), coarse.solution.data(), runner);
        level.transfer->prolongate_add(coarse.solution.data(), x, runner);
        // Post-smoothing uses the same polynomial as the pre-smoothing but starts from the
        // corrected x.
        smooth(level, b, x, false, runner);
    }
};

MultigridPreconditioner::MultigridPreconditioner(
    std::vector<std::unique_ptr<LevelOperator>> levels,
    std::vector<std::unique_ptr<LevelTransfer>> transfers,
    const MultigridSettings& settings)
    : impl_(std::make_unique<Impl>()) {
    // The constructor needs exactly one transfer per pair of neighbouring levels, for example 4
    // levels and 3 transfers.
    if (levels.empty() || transfers.size() + 1 != levels.size()) {
        throw QuarzelException(
            "[MultigridPreconditioner::MultigridPreconditioner] A hierarchy ", "of ",
            levels.size(), " levels needs ", levels.size() - 1, " transfers.");
    }
    impl_->settings = settings;
    impl_->levels.resize(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) {
        Level& level = impl_->levels[l];
        const std::size_t size = levels[l]->nb_entries();
        level.op = std::move(levels[l]);
        // Smoother scratch vectors are only needed on levels that are smoothed, which are those
        // with a transfer.
        if (l < transfers.size()) {
            level.transfer = std::move(transfers[l]);
            level.product.assign(size, 0.0);
            level.direction.assign(size, 0.0);
        }
        // The finest level works on the caller's residual and correction arrays, so it needs no
        // rhs or solution of its own.
        if (l > 0) {
            level.rhs.assign(size, 0.0);
            level.solution.assign(size, 0.0);
        }
    }
    // Built after the loop because the coarsest operator has only just been moved into
    // levels.back().
    impl_->coarsest = std::make_unique<CoarsestSolver>(*impl_->levels.back().op);
}

MultigridPreconditioner::~MultigridPreconditioner() = default;

index_t MultigridPreconditioner::nb_levels() const {
    return static_cast<index_t>(impl_->levels.size());
}

const LevelOperator& MultigridPreconditioner::level(index_t level) const {
    // at() throws std::out_of_range for a level index past the coarsest.
    return *impl_->levels.at(level).op;
}

// correction is fully overwritten; residual and correction are finest-level arrays of the first
// operator's size.
void MultigridPreconditioner::apply(const double* residual, double* correction,
                                    ParallelRunner& runner) {
    impl_->cycle(0, residual, correction, runner);
}

}  // namespace lithra::detail
