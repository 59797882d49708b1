/*
 * Provides the preconditioned conjugate-gradient loop and the relative residual used to judge it.
 * Every vector loop runs through the parallel runner in chunks of VECTOR_CHUNK entries. The solver
 * keeps the residual r, the preconditioned residual z, the search direction p and q = A p, and
 * updates x and r together in one pass. Progress is reported on a logarithmic scale of the
 * residual.
 */
#include "platform/numerics/detail/conjugate_gradient.h"

#include "platform/basic/progress.h"

#include <cmath>

namespace lithra::detail {
namespace {

constexpr index_t VECTOR_CHUNK = 16384;

double dot(const NumericVector& u, const NumericVector& v, ParallelRunner& runner) {
    return runner.sum(
        static_cast<index_t>(u.size()),
        [&](index_t begin, index_t end) {
            double sum = 0;
            for (index_t k = begin; k < end; ++k)
                sum += u[k] * v[k];
            return sum;
        },
        VECTOR_CHUNK);
}

// residual overwrites r with b - A x and returns ||r||.
double residual(const LevelOperator& op, const NumericVector& b, const NumericVector& x,
                NumericVector& r, ParallelRunner& runner) {
    // r first receives A x; the pass below then replaces each entry with b - A x and sums its
    // square.
    op.apply(x.data(), r.data(), runner);
    return std::sqrt(runner.sum(
        static_cast<index_t>(r.size()),
        [&](index_t begin, index_t end) {
            double sum = 0;
            for (index_t k = begin; k < end; ++k) {
                r[k] = b[k] - r[k];
                sum += r[k] * r[k];
            }
            return sum;
        },
        VECTOR_CHUNK));
}

}  // namespace

double relative_residual(const LevelOperator& op, const NumericVector& b,
                         const NumericVector& x, ParallelRunner& runner) {
    const double b_norm = std::sqrt(dot(b, b, runner));
    if (b_norm == 0)
        return 0;
    NumericVector r(b.size());
    return residual(op, b, x, r, runner) / b_norm;
}

ConjugateGradientResult solve_conjugate_gradient(const LevelOperator& op,
                                                 const Preconditioner& precondition,
                                                 const NumericVector& b, NumericVector& x,
                                                 double tolerance, index_t max_iterations,
                                                 ParallelRunner& runner) {
    const index_t size = static_cast<index_t>(b.size());
    ConjugateGradientResult result;
    const double b_norm = std::sqrt(dot(b, b, runner));
    // With a zero right-hand side the solution is zero, returned as converged after zero
    // iterations.
    if (b_norm == 0) {
        x.assign(size, 0.0);
        result.converged = true;
        return result;
    }
    NumericVector r(size), z(size), p(size), q(size);
    result.relative_residual = residual(op, b, x, r, runner) / b_norm;
    // The residual falls about geometrically: the fraction done is how far
    // its logarithm has gone from the start towards the tolerance.
    Progress progress{"Solving the field"};
    // Example: a start residual of 1e-2 and a tolerance of 1e-8 give a span of ln 1e6, so a
    // residual of 1e-5 reports half done. The max keeps span at zero when the start already meets
    // the tolerance.
    const double start = std::log(std::max(result.relative_residual, tolerance));
    const double span = start - std::log(tolerance);
    // While restart is true, beta is zero and p is z alone. That holds for the first step and for
    // the step after each recomputed residual, so the lost conjugacy of the old direction is
    // dropped.
    bool restart = true;
    double rz = 0;
    while (result.relative_residual > tolerance &&
           result.nb_iterations < max_iterations) {
        precondition(r.data(), z.data());
        const double next_rz = dot(r, z, runner);
        const double beta = restart ? 0 : next_rz / rz;
        rz = next_rz;
        restart = false;
        runner.run(
            size,
            [&](index_t begin, index_t end, index_t) {
                for (index_t k = begin; k < end; ++k)
                    p[k] = z[k] + beta * p[k];
            },
            VECTOR_CHUNK);
        op.apply(p.data(), q.data(), runner);
        const double pq = dot(p, q, runner);
        // Stops when p^T A p or r^T z is not positive, NaN included since the comparisons are
        // negated. converged then follows from the last residual computed.
        if (!(pq > 0) || !(rz > 0))
            break;
        const double alpha = rz / pq;
        // x and r are updated in the same pass that sums the new squared norm of r, which saves a
        // separate dot product.
        const double r_norm2 = runner.sum(
            size,
            [&](index_t begin, index_t end) {
                double sum = 0;
                for (index_t k = begin; k < end; ++k) {
                    x[k] += alpha * p[k];
                    r[k] -= alpha * q[k];
                    sum += r[k] * r[k];
                }
                return sum;
            },
            VECTOR_CHUNK);
        ++result.nb_iterations;
        result.relative_residual = std::sqrt(r_norm2) / b_norm;
        if (span > 0)
            progress.update((start - std::log(result.relative_residual)) / span);
        // Once the recurrence claims the tolerance, the true b - A x replaces it. If that misses
        // the tolerance, iteration resumes from it with a fresh direction.
        if (result.relative_residual <= tolerance) {
            result.relative_residual = residual(op, b, x, r, runner) / b_norm;
            restart = true;
        }
    }
    result.converged = result.relative_residual <= tolerance;
    return result;
}

}  // namespace lithra::detail
