#include "platform/numerics/detail/curvature_solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <Eigen/Eigenvalues>

#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/numerics/detail/conjugate_gradient.h"
#include "platform/numerics/detail/cut_coarsening.h"
#include "platform/numerics/detail/cut_curvature_operator.h"
#include "platform/numerics/detail/grid_curvature_operator.h"
#include "platform/numerics/detail/grid_transfer.h"
#include "platform/numerics/detail/interpolation_transfer.h"

namespace lithra::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double RIDGE = 1e-10;
// Weight of the data on a level relative to the finer level, for the
// isotropic energy in 3D and otherwise (see coarsen).
constexpr double ISOTROPIC_3D_COARSE_DATA_FACTOR = 0.5;
constexpr double COARSE_DATA_FACTOR = 1.0;
// Default number of nodes below which a level is the coarsest, by dimension:
// more in 2D, where the sparse factorisation stays cheap and where the data
// along horizons degrade the deepest coarse levels most (see coarsen).
constexpr std::array<std::size_t, 4> COARSEST_NB_NODES{0, 0, 20000, 1000};
// An axis is halved while it has at least this many cells.
constexpr index_t MIN_CELLS_TO_COARSEN = 4;
// A point this close (in cells) to the grid or to a cell side is on it.
constexpr double GRID_TOLERANCE = 1e-9;
// A cut data point may lie this far (in cells) outside its element's cell,
// rounding of the caller's location; it is then moved onto the cell.
constexpr double ELEMENT_TOLERANCE = 1e-6;
// Vectors are indexed by 32-bit integers in the kernels.
constexpr std::size_t MAX_NB_ENTRIES = std::size_t{1} << 31;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void check_options(const CurvatureSolverOptions& options, const std::string& where) {
    if (options.smoothing &&
        (!(*options.smoothing > 0) || !std::isfinite(*options.smoothing))) {
        throw QuarzelException(where, " The smoothing must be positive and finite.");
    }
    if (options.layering && (!(*options.layering >= 0) || !std::isfinite(*options.layering))) {
        throw QuarzelException(where, " The layering weight must be non-negative and finite.");
    }
    if (!(options.relative_tolerance > 0) || !(options.relative_tolerance < 1)) {
        throw QuarzelException(where, " The relative tolerance must lie in (0, 1).");
    }
    if (options.multigrid.smoothing_degree < 1 ||
        !(options.multigrid.smoothing_range > 1)) {
        throw QuarzelException(where, " The smoother needs a degree of at least 1 and a ",
                               "range above 1.");
    }
}

template <index_t D>
std::size_t check_grid(const Point<D>& origin, const std::array<index_t, D>& nb_cells,
                       const std::array<double, D>& cell_lengths,
                       const std::string& where) {
    std::size_t nb_entries = 1;
    for (index_t a = 0; a < D; ++a) {
        if (nb_cells[a] == 0)
            throw QuarzelException(where, " The grid has no cell along axis ", a, ".");
        if (!(cell_lengths[a] > 0) || !std::isfinite(cell_lengths[a])) {
            throw QuarzelException(where, " The cell length along axis ", a,
                                   " must be positive and finite.");
        }
        if (!std::isfinite(origin.value(a))) {
            throw QuarzelException(where, " The grid origin must be finite.");
        }
        nb_entries *= std::size_t{nb_cells[a]} + 1 + 2 * GridLayout<D>::nb_ghosts;
        if (nb_entries > MAX_NB_ENTRIES) {
            throw QuarzelException(where, " The grid has too many nodes.");
        }
    }
    std::size_t nb_cells_total = 1;
    for (index_t a = 0; a < D; ++a)
        nb_cells_total *= nb_cells[a];
    return nb_cells_total;
}

template <index_t D>
void check_data_point(const Point<D>& position, double value, double weight,
                      std::size_t index, const std::string& where) {
    for (index_t a = 0; a < D; ++a) {
        if (!std::isfinite(position.value(a))) {
            throw QuarzelException(where, " Data point ", index,
                                   " has a non-finite coordinate.");
        }
    }
    if (!std::isfinite(value)) {
        throw QuarzelException(where, " Data point ", index, " has a non-finite value.");
    }
    if (!(weight >= 0) || !std::isfinite(weight)) {
        throw QuarzelException(where, " Data point ", index,
                               " has a negative or non-finite weight.");
    }
}

template <index_t D>
std::size_t nb_grid_nodes(const GridShape<D>& shape) {
    std::size_t result = 1;
    for (index_t a = 0; a < D; ++a)
        result *= std::size_t{shape.nb_cells[a]} + 1;
    return result;
}

template <index_t D>
void next_index(std::array<index_t, D>& index, const std::array<index_t, D>& extent) {
    for (index_t a = 0; a < D; ++a) {
        if (++index[a] < extent[a])
            return;
        index[a] = 0;
    }
}

// GridLevelData: what defines a grid level: its shape, the weight of each of
// its cells (empty: all 1) and the data points seen from it.
template <index_t D>
struct GridLevelData {
    GridShape<D> shape;
    NumericVector cell_weights;
    std::vector<CellSample<D>> samples;
};

// An axis is halved only while its second differences weigh at least this
// fraction of the strongest axis's (their factor over h^4): halving the
// strongly coupled axes alone makes the coupling even again within a level or
// two, where halving every axis would leave the point smoother to damp smooth
// errors along the strong axis.
constexpr double SEMI_COARSENING_FRACTION = 0.25;

// coarse_data_factor: the weight of the data on a coarse level relative to
// the level below, for curvature terms of these factors in this dimension.
double coarse_data_factor(const CurvatureFactors& factors, index_t dimension) {
    for (index_t a = 0; a < 3; ++a) {
        if (factors.second_scales[a] != 1 || factors.mixed_scales[a] != 1)
            return COARSE_DATA_FACTOR;
    }
    return dimension == 3 ? ISOTROPIC_3D_COARSE_DATA_FACTOR : COARSE_DATA_FACTOR;
}

// coarsening_axes: the axes of a grid of these cells and lengths to halve,
// for curvature terms of these factors (null: every axis long enough).
template <index_t D>
std::array<bool, D> coarsening_axes(const std::array<index_t, D>& nb_cells,
                                    const std::array<double, D>& cell_lengths,
                                    const CurvatureFactors* factors) {
    std::array<bool, D> axes;
    std::array<double, D> strengths{};
    double strongest = 0;
    for (index_t a = 0; a < D; ++a) {
        axes[a] = nb_cells[a] >= MIN_CELLS_TO_COARSEN;
        if (factors != nullptr && axes[a]) {
            const double h2 = cell_lengths[a] * cell_lengths[a];
            strengths[a] = factors->second_scales[a] / (h2 * h2);
            strongest = std::max(strongest, strengths[a]);
        }
    }
    if (factors != nullptr) {
        for (index_t a = 0; a < D; ++a)
            axes[a] = axes[a] && strengths[a] >= SEMI_COARSENING_FRACTION * strongest;
    }
    return axes;
}

// coarsen fills `coarse` with the grid twice as coarse as `fine` on the axes
// it marks in `coarsened` (see coarsening_axes); false when `fine` is to be the
// coarsest level.
template <index_t D>
bool coarsen(const GridLevelData<D>& fine, std::size_t coarsest_nb_nodes,
             GridLevelData<D>& coarse, std::array<bool, D>& coarsened,
             const CurvatureFactors* factors, double data_factor) {
    if (nb_grid_nodes(fine.shape) <= coarsest_nb_nodes)
        return false;
    index_t nb_children = 1;
    coarsened = coarsening_axes<D>(fine.shape.nb_cells, fine.shape.cell_lengths, factors);
    for (index_t a = 0; a < D; ++a) {
        if (coarsened[a])
            nb_children *= 2;
        coarse.shape.nb_cells[a] =
            coarsened[a] ? (fine.shape.nb_cells[a] + 1) / 2 : fine.shape.nb_cells[a];
        coarse.shape.cell_lengths[a] =
            fine.shape.cell_lengths[a] * (coarsened[a] ? 2 : 1);
    }
    if (nb_children == 1)
        return false;

    std::size_t nb_coarse_cells = 1;
    std::array<std::size_t, D> coarse_strides;
    for (index_t a = 0; a < D; ++a) {
        coarse_strides[a] = nb_coarse_cells;
        nb_coarse_cells *= coarse.shape.nb_cells[a];
    }
    coarse.cell_weights.assign(nb_coarse_cells, 0.0);
    std::array<index_t, D> cell{};
    std::size_t nb_fine_cells = 1;
    for (index_t a = 0; a < D; ++a)
        nb_fine_cells *= fine.shape.nb_cells[a];
    for (std::size_t c = 0; c < nb_fine_cells;
         ++c, next_index<D>(cell, fine.shape.nb_cells)) {
        const double weight = fine.cell_weights.empty() ? 1.0 : fine.cell_weights[c];
        if (weight == 0)
            continue;
        std::size_t coarse_cell = 0;
        for (index_t a = 0; a < D; ++a) {
            coarse_cell += coarse_strides[a] * (coarsened[a] ? cell[a] / 2 : cell[a]);
        }
        coarse.cell_weights[coarse_cell] += weight / nb_children;
    }

    // With the isotropic energy in 3D, coarse levels weigh the data half as
    // much as the level below: with multilinear prolongation, the coarse
    // data terms pin the field along the horizons much harder than the fine
    // ones (they are exact for coarse functions, while the curvature terms of
    // a prolonged function are about twice the coarse ones), and relaxing
    // them saves cycles on data concentrated on horizons (43 instead of 53 on
    // Claudius). Measured otherwise, the full weight takes fewer cycles: half
    // as many with the layering, whose coarse levels first halve the axis
    // across the layers alone, and 19 to 24 instead of 28 to 45 on the
    // three-fault section (2D cut grids).
    // Only the preconditioner changes, not the solution.
    coarse.samples.resize(fine.samples.size());
    for (std::size_t s = 0; s < fine.samples.size(); ++s) {
        const CellSample<D>& from = fine.samples[s];
        CellSample<D>& to = coarse.samples[s];
        to.weight = from.weight * data_factor;
        to.derivative = from.derivative;
        for (index_t a = 0; a < D; ++a) {
            to.cell[a] = coarsened[a] ? from.cell[a] / 2 : from.cell[a];
            to.local[a] =
                coarsened[a] ? 0.5 * ((from.cell[a] % 2) + from.local[a]) : from.local[a];
        }
    }
    return true;
}

// append_coarse_levels adds the levels below the grid `fine` describes, and
// the transfers between them; make_first_transfer links the finest level to the
// first of them.
template <index_t D>
void append_coarse_levels(
    const GridLevelData<D>& fine, const CurvatureFactors& factors,
    std::size_t coarsest_nb_nodes,
    const std::function<std::unique_ptr<LevelTransfer>(const GridCurvatureOperator<D>&,
                                                       const std::array<bool, D>&)>&
        make_first_transfer,
    std::vector<std::unique_ptr<LevelOperator>>& levels,
    std::vector<std::unique_ptr<LevelTransfer>>& transfers) {
    GridLevelData<D> current;
    std::array<bool, D> coarsened;
    if (!coarsen<D>(fine, coarsest_nb_nodes, current, coarsened, &factors,
                    coarse_data_factor(factors, D)))
        return;
    auto op = std::make_unique<GridCurvatureOperator<D>>(
        current.shape, current.cell_weights, current.samples, factors);
    transfers.push_back(make_first_transfer(*op, coarsened));
    const GridCurvatureOperator<D>* previous = op.get();
    levels.push_back(std::move(op));
    GridLevelData<D> next;
    while (coarsen<D>(current, coarsest_nb_nodes, next, coarsened, &factors,
                      coarse_data_factor(factors, D))) {
        op = std::make_unique<GridCurvatureOperator<D>>(next.shape, next.cell_weights,
                                                        next.samples, factors);
        transfers.push_back(std::make_unique<GridTransfer<D>>(
            previous->layout(), op->layout(), coarsened, previous->smoother_scaling()));
        previous = op.get();
        levels.push_back(std::move(op));
        current = std::move(next);
        next = GridLevelData<D>{};
    }
}

// weighted_mean of the values of the samples; throws when no sample weighs.
double weighted_mean(absl::Span<const double> values, absl::Span<const double> weights,
                     const std::string& where) {
    double weighted_sum = 0;
    double total_weight = 0;
    for (std::size_t s = 0; s < values.size(); ++s) {
        weighted_sum += weights[s] * values[s];
        total_weight += weights[s];
    }
    if (!(total_weight > 0)) {
        throw QuarzelException(
            where, " No data point of positive weight lies in an active cell.");
    }
    return weighted_sum / total_weight;
}

// Layering: the stacking direction of the layers (unit vector, the first D
// components used) and the weight of the curvature across them (see the
// banner); weight 0: the isotropic energy.
struct Layering {
    std::array<double, 3> direction{};
    double weight = 0;
};

CurvatureFactors make_factors(double smoothing, double reference_length,
                              index_t dimension, const Layering& layering) {
    CurvatureFactors factors;
    factors.smoothing = smoothing * std::pow(reference_length, 4.0 - dimension);
    factors.ridge = RIDGE * std::pow(reference_length, -static_cast<double>(dimension));
    const auto& d = layering.direction;
    for (index_t a = 0; a < dimension; ++a)
        factors.second_scales[a] = 1 + layering.weight * d[a] * d[a];
    // Planes (0, 1), (0, 2), (1, 2).
    constexpr std::array<std::array<index_t, 2>, 3> planes{{{0, 1}, {0, 2}, {1, 2}}};
    for (index_t p = 0; p < (dimension == 2 ? 1u : 3u); ++p) {
        const double da = d[planes[p][0]];
        const double db = d[planes[p][1]];
        factors.mixed_scales[p] = 1 + layering.weight * 0.5 * (da * da + db * db);
    }
    return factors;
}

// MIN_LAYERING_CONDITION: below this ratio of the smallest to the largest
// spread of the data points along a direction, the points lie on a line or a
// plane and do not tell how the values change across it.
constexpr double MIN_LAYERING_CONDITION = 1e-8;
// The layering weight tried beside the isotropic energy when none is given.
constexpr double LAYERING_WEIGHT = 30;

// stacking_direction: the direction of the gradient of the weighted
// least-squares plane (line in 2D) through the ranks of the data values among
// their distinct values (the order of the horizons: a change of thickness
// keeps it); empty when that plane is flat or undefined (values all equal,
// points on one plane).
template <index_t D>
std::optional<std::array<double, 3>> stacking_direction(
    absl::Span<const std::array<double, D>> positions, absl::Span<const double> data_values,
    absl::Span<const double> weights) {
    std::array<double, 3> direction{};
    std::vector<double> levels(data_values.begin(), data_values.end());
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<double> values(data_values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(
            std::lower_bound(levels.begin(), levels.end(), data_values[i]) - levels.begin());
    }
    double total = 0;
    std::array<double, D> centre{};
    double mean = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        total += weights[i];
        mean += weights[i] * values[i];
        for (index_t a = 0; a < D; ++a)
            centre[a] += weights[i] * positions[i][a];
    }
    if (!(total > 0))
        return std::nullopt;
    mean /= total;
    for (index_t a = 0; a < D; ++a)
        centre[a] /= total;
    Eigen::Matrix<double, D, D> spread = Eigen::Matrix<double, D, D>::Zero();
    Eigen::Matrix<double, D, 1> covariance = Eigen::Matrix<double, D, 1>::Zero();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        Eigen::Matrix<double, D, 1> p;
        for (index_t a = 0; a < D; ++a)
            p[a] = positions[i][a] - centre[a];
        spread += weights[i] * p * p.transpose();
        covariance += weights[i] * (values[i] - mean) * p;
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, D, D>> eigen(spread);
    const auto& spreads = eigen.eigenvalues();
    if (!(spreads[0] > MIN_LAYERING_CONDITION * spreads[D - 1]))
        return std::nullopt;
    const Eigen::Matrix<double, D, 1> gradient = eigen.eigenvectors() *
        (eigen.eigenvectors().transpose() * covariance).cwiseQuotient(spreads);
    const double norm = gradient.norm();
    if (!(norm > 0) || !std::isfinite(norm))
        return std::nullopt;
    for (index_t a = 0; a < D; ++a)
        direction[a] = gradient[a] / norm;
    return direction;
}

std::size_t coarsest_nodes(const CurvatureSolverOptions& options, index_t dimension) {
    return options.coarsest_nb_nodes != 0 ? options.coarsest_nb_nodes
                                          : COARSEST_NB_NODES[dimension];
}

// Hierarchy: the levels of a solve, the finest first; the preconditioner
// takes them over once built.
struct Hierarchy {
    std::vector<std::unique_ptr<LevelOperator>> levels;
    std::vector<std::unique_ptr<LevelTransfer>> transfers;
    std::unique_ptr<MultigridPreconditioner> preconditioner;
};

// run_conjugate_gradient iterates from x and fills the report's figures.
void run_conjugate_gradient(const LevelOperator& finest,
                            MultigridPreconditioner& preconditioner,
                            const NumericVector& b, NumericVector& x,
                            const CurvatureSolverOptions& options, ParallelRunner& runner,
                            Clock::time_point start, CurvatureSolveReport& report) {
    report.nb_levels = preconditioner.nb_levels();
    report.setup_seconds = seconds_since(start);
    const auto iterations_start = Clock::now();
    const ConjugateGradientResult result = solve_conjugate_gradient(
        finest,
        [&](const double* residual, double* correction) {
            preconditioner.apply(residual, correction, runner);
        },
        b, x, options.relative_tolerance, options.max_iterations, runner);
    report.iteration_seconds = seconds_since(iterations_start);
    report.nb_iterations = result.nb_iterations;
    report.relative_residual = result.relative_residual;
    report.converged = result.converged;
}

// iterate improves x from the finest level of `hierarchy`, calling
// add_coarse_levels only when x does not already meet the tolerance (a warm
// start from a field that fits costs the finest level only); fills the
// report's solver figures.
void iterate(Hierarchy& hierarchy,
             const std::function<void(Hierarchy&)>& add_coarse_levels,
             const NumericVector& b, NumericVector& x,
             const CurvatureSolverOptions& options, ParallelRunner& runner,
             Clock::time_point start, CurvatureSolveReport& report) {
    const LevelOperator& finest = *hierarchy.levels.front();
    report.nb_unknowns = 0;
    for (const double scaling : finest.smoother_scaling())
        report.nb_unknowns += scaling != 0;
    report.relative_residual = relative_residual(finest, b, x, runner);
    if (report.relative_residual <= options.relative_tolerance) {
        report.nb_levels = 1;
        report.converged = true;
        report.setup_seconds = seconds_since(start);
        return;
    }
    add_coarse_levels(hierarchy);
    hierarchy.preconditioner = std::make_unique<MultigridPreconditioner>(
        std::move(hierarchy.levels), std::move(hierarchy.transfers), options.multigrid);
    run_conjugate_gradient(finest, *hierarchy.preconditioner, b, x, options, runner,
                           start, report);
}

// iterate_with improves x with a hierarchy built by an earlier solve.
void iterate_with(const LevelOperator& finest, MultigridPreconditioner& preconditioner,
                  const NumericVector& b, NumericVector& x,
                  const CurvatureSolverOptions& options, ParallelRunner& runner,
                  Clock::time_point start, CurvatureSolveReport& report) {
    report.nb_unknowns = 0;
    for (const double scaling : finest.smoother_scaling())
        report.nb_unknowns += scaling != 0;
    report.relative_residual = relative_residual(finest, b, x, runner);
    if (report.relative_residual <= options.relative_tolerance) {
        report.nb_levels = preconditioner.nb_levels();
        report.converged = true;
        report.setup_seconds = seconds_since(start);
        return;
    }
    run_conjugate_gradient(finest, preconditioner, b, x, options, runner, start, report);
}

// locate finds the active cell holding `position`, preferring the cell of the
// floor of its grid coordinates and, for a point on a cell side, the active
// neighbour across that side.
template <index_t D>
std::optional<CellSample<D>> locate(const RegularCurvatureProblem<D>& problem,
                                    const Point<D>& position, double weight) {
    CellSample<D> sample;
    sample.weight = weight;
    std::array<bool, D> on_low{};
    std::array<bool, D> on_high{};
    for (index_t a = 0; a < D; ++a) {
        const double t =
            (position.value(a) - problem.origin.value(a)) / problem.cell_lengths[a];
        const double nb_cells = problem.nb_cells[a];
        if (t < -GRID_TOLERANCE || t > nb_cells + GRID_TOLERANCE)
            return std::nullopt;
        const double cell = std::min(std::max(std::floor(t), 0.0), nb_cells - 1);
        sample.cell[a] = static_cast<index_t>(cell);
        sample.local[a] = std::min(std::max(t - cell, 0.0), 1.0);
        on_low[a] = sample.local[a] < GRID_TOLERANCE && sample.cell[a] > 0;
        on_high[a] =
            sample.local[a] > 1 - GRID_TOLERANCE && sample.cell[a] + 1 < nb_cells;
    }
    if (problem.active_cells.empty())
        return sample;
    const auto is_active = [&](const std::array<index_t, D>& cell) {
        std::size_t index = 0;
        std::size_t stride = 1;
        for (index_t a = 0; a < D; ++a) {
            index += stride * cell[a];
            stride *= problem.nb_cells[a];
        }
        return static_cast<bool>(problem.active_cells[index]);
    };
    for (index_t moves = 0; moves < (1u << D); ++moves) {
        CellSample<D> candidate = sample;
        bool possible = true;
        for (index_t a = 0; a < D && possible; ++a) {
            if (((moves >> a) & 1u) == 0)
                continue;
            if (on_low[a]) {
                --candidate.cell[a];
                candidate.local[a] = 1;
            } else if (on_high[a]) {
                ++candidate.cell[a];
                candidate.local[a] = 0;
            } else {
                possible = false;
            }
        }
        if (possible && is_active(candidate.cell))
            return candidate;
    }
    return std::nullopt;
}


template <index_t D>
void check_gradient_point(const Point<D>& position, const std::array<double, D>& gradient,
                          double weight, std::size_t index, const std::string& where) {
    for (index_t a = 0; a < D; ++a) {
        if (!std::isfinite(position.value(a)) || !std::isfinite(gradient[a])) {
            throw QuarzelException(where, " Gradient point ", index,
                                   " has a non-finite coordinate or component.");
        }
    }
    if (!(weight >= 0) || !std::isfinite(weight)) {
        throw QuarzelException(where, " Gradient point ", index,
                               " has a negative or non-finite weight.");
    }
}

// Newton steps towards the iso-surface of a sample's target: at most this
// many, each at most this many cells long.
constexpr index_t NB_ISO_STEPS = 6;
constexpr double MAX_ISO_STEP_CELLS = 2;

// iso_distance: the length of the walk from `start` (grid coordinates, in
// cells) to the iso-surface u = target by Newton steps along the gradient,
// the last residual counted at the slope there (at least min_slope).
// evaluate(p, u, g) gives the field and its gradient (per unit length) at p,
// false where the field is not defined; the walk stops there.
template <index_t D, typename Evaluate>
double iso_distance(std::array<double, D> p, double target,
                    const std::array<double, D>& cell_lengths, double min_slope,
                    const Evaluate& evaluate) {
    std::array<double, D> walked{};
    double remaining = 0;
    for (index_t step = 0; step < NB_ISO_STEPS; ++step) {
        double u = 0;
        std::array<double, D> g{};
        if (!evaluate(p, u, g))
            break;
        double slope2 = 0;
        for (index_t a = 0; a < D; ++a)
            slope2 += g[a] * g[a];
        const double slope = std::sqrt(slope2);
        const double r = u - target;
        remaining = std::abs(r) / std::max(slope, min_slope);
        if (slope < min_slope || remaining == 0)
            break;
        double cells = 0;
        std::array<double, D> move;
        for (index_t a = 0; a < D; ++a) {
            move[a] = -r * g[a] / slope2;
            cells = std::max(cells, std::abs(move[a]) / cell_lengths[a]);
        }
        const double scale = cells > MAX_ISO_STEP_CELLS ? MAX_ISO_STEP_CELLS / cells : 1.0;
        for (index_t a = 0; a < D; ++a) {
            walked[a] += scale * move[a];
            p[a] += scale * move[a] / cell_lengths[a];
        }
        remaining *= 1 - scale;
        if (cells * scale < 1e-3)
            break;
    }
    double length2 = 0;
    for (index_t a = 0; a < D; ++a)
        length2 += walked[a] * walked[a];
    return std::sqrt(length2) + remaining;
}

// Fit: the samples of a problem seen from one grid, and the multigrid
// hierarchy of its matrix for given factors. The solve's own grid is one fit;
// the smoothing search runs on a coarser one.
class Fit {
public:
    virtual ~Fit() = default;
    virtual std::size_t nb_entries() const = 0;
    // cell_length: the geometric mean of the cell lengths.
    virtual double cell_length() const = 0;
    virtual std::unique_ptr<LevelOperator> finest(const CurvatureFactors& factors) const = 0;
    virtual void add_coarse_levels(const CurvatureFactors& factors,
                                   const LevelOperator& finest,
                                   std::size_t coarsest_nb_nodes, Hierarchy& h) const = 0;
    // scatter adds sum_s coefficients[s] row_s to b, row_s the corner
    // coefficients of sample s.
    virtual void scatter(absl::Span<const double> coefficients, NumericVector& b) const = 0;
    // gather sets measured[s] to row_s . x.
    virtual void gather(const NumericVector& x, absl::Span<double> measured) const = 0;
    // gather_slopes sets slopes[s] to the norm of the field's gradient at
    // sample s, for the first slopes.size() samples.
    virtual void gather_slopes(const NumericVector& x, absl::Span<double> slopes) const = 0;
    // gather_distances sets distances[s], for the first distances.size()
    // samples, to the distance from sample s to the iso-surface of its target
    // (see iso_distance), slopes below min_slope counting as min_slope.
    virtual void gather_distances(const NumericVector& x, absl::Span<const double> targets,
                                  double min_slope, absl::Span<double> distances) const = 0;
    // coarsened: the fit on the grid twice as coarse, data weights kept; null
    // when the grid cannot be coarsened.
    virtual std::unique_ptr<Fit> coarsened() const = 0;

    std::unique_ptr<MultigridPreconditioner> hierarchy(
        const CurvatureFactors& factors, const CurvatureSolverOptions& options,
        index_t dimension) const {
        Hierarchy h;
        h.levels.push_back(finest(factors));
        const LevelOperator& first = *h.levels.front();
        add_coarse_levels(factors, first, coarsest_nodes(options, dimension), h);
        return std::make_unique<MultigridPreconditioner>(
            std::move(h.levels), std::move(h.transfers), options.multigrid);
    }
};

template <index_t D>
class RegularFit : public Fit {
public:
    explicit RegularFit(GridLevelData<D> level)
        : level_(std::move(level)), layout_(level_.shape.nb_cells) {
        for (index_t q = 0; q < (1u << D); ++q) {
            for (index_t a = 0; a < D; ++a) {
                if ((q >> a) & 1u)
                    corner_offsets_[q] += layout_.strides[a];
            }
        }
    }

    const GridLevelData<D>& level() const { return level_; }
    const GridLayout<D>& layout() const { return layout_; }

    std::size_t nb_entries() const override { return layout_.nb_entries; }
    double cell_length() const override {
        double volume = 1;
        for (const double length : level_.shape.cell_lengths)
            volume *= length;
        return std::pow(volume, 1.0 / D);
    }
    std::unique_ptr<LevelOperator> finest(const CurvatureFactors& factors) const override {
        return std::make_unique<GridCurvatureOperator<D>>(
            level_.shape, level_.cell_weights, level_.samples, factors);
    }
    void add_coarse_levels(const CurvatureFactors& factors, const LevelOperator& finest,
                           std::size_t coarsest_nb_nodes, Hierarchy& h) const override {
        append_coarse_levels<D>(
            level_, factors, coarsest_nb_nodes,
            [&](const GridCurvatureOperator<D>& coarse,
                const std::array<bool, D>& coarsened) {
                return std::make_unique<GridTransfer<D>>(
                    layout_, coarse.layout(), coarsened, finest.smoother_scaling());
            },
            h.levels, h.transfers);
    }
    void scatter(absl::Span<const double> coefficients, NumericVector& b) const override {
        for (std::size_t s = 0; s < level_.samples.size(); ++s) {
            if (coefficients[s] == 0)
                continue;
            const CellSample<D>& sample = level_.samples[s];
            const auto row =
                sample_row<D>(sample.local, sample.derivative, level_.shape.cell_lengths);
            const std::ptrdiff_t low = layout_.entry(sample.cell);
            for (index_t q = 0; q < (1u << D); ++q)
                b[low + corner_offsets_[q]] += coefficients[s] * row[q];
        }
    }
    void gather(const NumericVector& x, absl::Span<double> measured) const override {
        for (std::size_t s = 0; s < level_.samples.size(); ++s) {
            const CellSample<D>& sample = level_.samples[s];
            const auto row =
                sample_row<D>(sample.local, sample.derivative, level_.shape.cell_lengths);
            const std::ptrdiff_t low = layout_.entry(sample.cell);
            double value = 0;
            for (index_t q = 0; q < (1u << D); ++q)
                value += row[q] * x[low + corner_offsets_[q]];
            measured[s] = value;
        }
    }
    void gather_slopes(const NumericVector& x, absl::Span<double> slopes) const override {
        for (std::size_t s = 0; s < slopes.size(); ++s) {
            const CellSample<D>& sample = level_.samples[s];
            const std::ptrdiff_t low = layout_.entry(sample.cell);
            double norm = 0;
            for (index_t a = 0; a < D; ++a) {
                const auto row = sample_row<D>(sample.local, a, level_.shape.cell_lengths);
                double component = 0;
                for (index_t q = 0; q < (1u << D); ++q)
                    component += row[q] * x[low + corner_offsets_[q]];
                norm += component * component;
            }
            slopes[s] = std::sqrt(norm);
        }
    }
    void gather_distances(const NumericVector& x, absl::Span<const double> targets,
                          double min_slope, absl::Span<double> distances) const override {
        const auto& lengths = level_.shape.cell_lengths;
        const auto evaluate = [&](const std::array<double, D>& p, double& u,
                                  std::array<double, D>& g) {
            std::array<index_t, D> cell;
            std::array<double, D> local;
            std::size_t index = 0, stride = 1;
            for (index_t a = 0; a < D; ++a) {
                const double n = level_.shape.nb_cells[a];
                if (!(p[a] >= 0) || !(p[a] <= n))
                    return false;
                const double c = std::min(std::floor(p[a]), n - 1);
                cell[a] = static_cast<index_t>(c);
                local[a] = p[a] - c;
                index += stride * cell[a];
                stride *= level_.shape.nb_cells[a];
            }
            if (!level_.cell_weights.empty() && !(level_.cell_weights[index] > 0))
                return false;
            const std::ptrdiff_t low = layout_.entry(cell);
            const auto phi = corner_weights<D>(local);
            u = 0;
            for (index_t q = 0; q < (1u << D); ++q)
                u += phi[q] * x[low + corner_offsets_[q]];
            for (index_t a = 0; a < D; ++a) {
                const auto row = sample_row<D>(local, a, lengths);
                g[a] = 0;
                for (index_t q = 0; q < (1u << D); ++q)
                    g[a] += row[q] * x[low + corner_offsets_[q]];
            }
            return true;
        };
        for (std::size_t s = 0; s < distances.size(); ++s) {
            const CellSample<D>& sample = level_.samples[s];
            std::array<double, D> p;
            for (index_t a = 0; a < D; ++a)
                p[a] = sample.cell[a] + sample.local[a];
            distances[s] = iso_distance<D>(p, targets[s], lengths, min_slope, evaluate);
        }
    }
    std::unique_ptr<Fit> coarsened() const override {
        GridLevelData<D> coarse;
        std::array<bool, D> axes;
        if (!coarsen<D>(level_, 0, coarse, axes, nullptr, 1.0))
            return nullptr;
        return std::make_unique<RegularFit<D>>(std::move(coarse));
    }

private:
    GridLevelData<D> level_;
    GridLayout<D> layout_;
    std::array<std::ptrdiff_t, (1u << D)> corner_offsets_{};
};

class CutFit : public Fit {
public:
    // problem: borrowed (the caller's), unless owned is given.
    CutFit(const CutCurvatureProblem& problem, std::vector<ElementSample> samples,
           std::vector<double> element_weights = {},
           std::unique_ptr<CutCurvatureProblem> owned = nullptr)
        : owned_(std::move(owned)),
          problem_(owned_ != nullptr ? *owned_ : problem),
          samples_(std::move(samples)),
          element_weights_(std::move(element_weights)) {}

    const std::vector<ElementSample>& samples() const { return samples_; }

    std::size_t nb_entries() const override {
        return problem_.value_node_vertices.size();
    }
    double cell_length() const override {
        return std::sqrt(problem_.cell_lengths[0] * problem_.cell_lengths[1]);
    }
    std::unique_ptr<LevelOperator> finest(const CurvatureFactors& factors) const override {
        return std::make_unique<CutCurvatureOperator>(problem_, samples_, factors,
                                                      element_weights_);
    }
    void add_coarse_levels(const CurvatureFactors& factors, const LevelOperator& finest,
                           std::size_t coarsest_nb_nodes, Hierarchy& h) const override {
        std::unique_ptr<CutCurvatureProblem> coarse_problem;
        const CutCurvatureProblem* current = &problem_;
        std::vector<ElementSample> current_samples = samples_;
        std::vector<double> current_weights = element_weights_;
        const LevelOperator* previous = &finest;
        while (current->value_node_vertices.size() > coarsest_nb_nodes) {
            const std::array<bool, 2> axes =
                coarsening_axes<2>(current->nb_cells, current->cell_lengths, &factors);
            if (!axes[0] && !axes[1])
                break;
            CutCoarsening coarsening = coarsen_cut_problem(*current, axes, current_weights);
            std::vector<ElementSample> coarse_samples = coarsen_element_samples(
                *current, coarsening, current_samples, coarse_data_factor(factors, 2));
            auto op = std::make_unique<CutCurvatureOperator>(
                coarsening.coarse, coarse_samples, factors, coarsening.element_weights);
            h.transfers.push_back(std::make_unique<InterpolationTransfer>(
                std::move(coarsening.sources), std::move(coarsening.weights),
                op->nb_entries(), previous->smoother_scaling()));
            previous = op.get();
            h.levels.push_back(std::move(op));
            coarse_problem =
                std::make_unique<CutCurvatureProblem>(std::move(coarsening.coarse));
            current = coarse_problem.get();
            current_samples = std::move(coarse_samples);
            current_weights = std::move(coarsening.element_weights);
        }
    }
    void scatter(absl::Span<const double> coefficients, NumericVector& b) const override {
        for (std::size_t s = 0; s < samples_.size(); ++s) {
            if (coefficients[s] == 0)
                continue;
            const ElementSample& sample = samples_[s];
            const auto row =
                sample_row<2>(sample.local, sample.derivative, problem_.cell_lengths);
            const auto& nodes = problem_.elements[sample.element].value_nodes;
            for (index_t q = 0; q < 4; ++q)
                b[nodes[q]] += coefficients[s] * row[q];
        }
    }
    void gather(const NumericVector& x, absl::Span<double> measured) const override {
        for (std::size_t s = 0; s < samples_.size(); ++s) {
            const ElementSample& sample = samples_[s];
            const auto row =
                sample_row<2>(sample.local, sample.derivative, problem_.cell_lengths);
            const auto& nodes = problem_.elements[sample.element].value_nodes;
            double value = 0;
            for (index_t q = 0; q < 4; ++q)
                value += row[q] * x[nodes[q]];
            measured[s] = value;
        }
    }
    void gather_slopes(const NumericVector& x, absl::Span<double> slopes) const override {
        for (std::size_t s = 0; s < slopes.size(); ++s) {
            const ElementSample& sample = samples_[s];
            const auto& nodes = problem_.elements[sample.element].value_nodes;
            double norm = 0;
            for (index_t a = 0; a < 2; ++a) {
                const auto row = sample_row<2>(sample.local, a, problem_.cell_lengths);
                double component = 0;
                for (index_t q = 0; q < 4; ++q)
                    component += row[q] * x[nodes[q]];
                norm += component * component;
            }
            slopes[s] = std::sqrt(norm);
        }
    }
    void gather_distances(const NumericVector& x, absl::Span<const double> targets,
                          double min_slope, absl::Span<double> distances) const override {
        // The walk stays in the sample's element, extended bilinearly beyond
        // its cell by at most a cell: it must not cross a cut.
        for (std::size_t s = 0; s < distances.size(); ++s) {
            const ElementSample& sample = samples_[s];
            const auto& nodes = problem_.elements[sample.element].value_nodes;
            const auto evaluate = [&](const std::array<double, 2>& p, double& u,
                                      std::array<double, 2>& g) {
                if (!(p[0] >= -1 && p[0] <= 2 && p[1] >= -1 && p[1] <= 2))
                    return false;
                const auto phi = corner_weights<2>(p);
                u = 0;
                for (index_t q = 0; q < 4; ++q)
                    u += phi[q] * x[nodes[q]];
                for (index_t a = 0; a < 2; ++a) {
                    const auto row = sample_row<2>(p, a, problem_.cell_lengths);
                    g[a] = 0;
                    for (index_t q = 0; q < 4; ++q)
                        g[a] += row[q] * x[nodes[q]];
                }
                return true;
            };
            distances[s] = iso_distance<2>(sample.local, targets[s], problem_.cell_lengths,
                                           min_slope, evaluate);
        }
    }
    std::unique_ptr<Fit> coarsened() const override {
        const std::array<bool, 2> axes{problem_.nb_cells[0] >= MIN_CELLS_TO_COARSEN,
                                       problem_.nb_cells[1] >= MIN_CELLS_TO_COARSEN};
        if (!axes[0] && !axes[1])
            return nullptr;
        CutCoarsening coarsening = coarsen_cut_problem(problem_, axes, element_weights_);
        std::vector<ElementSample> coarse_samples =
            coarsen_element_samples(problem_, coarsening, samples_, 1.0);
        auto owned = std::make_unique<CutCurvatureProblem>(std::move(coarsening.coarse));
        const CutCurvatureProblem& coarse = *owned;
        return std::make_unique<CutFit>(coarse, std::move(coarse_samples),
                                        std::move(coarsening.element_weights),
                                        std::move(owned));
    }

private:
    std::unique_ptr<CutCurvatureProblem> owned_;
    const CutCurvatureProblem& problem_;
    std::vector<ElementSample> samples_;
    std::vector<double> element_weights_;
};

// FitTargets: per sample of a fit, what it should measure (a data value less
// the mean, or a gradient component) and its weight; the nb_values data
// samples come first, the gradient samples after.
struct FitTargets {
    std::vector<double> targets;
    std::vector<double> weights;
    std::size_t nb_values = 0;

    NumericVector right_hand_side(const Fit& fit) const {
        std::vector<double> coefficients(targets.size());
        for (std::size_t s = 0; s < targets.size(); ++s)
            coefficients[s] = weights[s] * targets[s];
        NumericVector b(fit.nb_entries(), 0.0);
        fit.scatter(coefficients, b);
        return b;
    }
};

// The smoothing search: see the banner of curvature_solver.h.
constexpr index_t NB_PROBES = 2;
// Scores within this fraction of the best are taken as equally good, and the
// largest smoothing among them is chosen.
constexpr double PARSIMONY = 0.05;
// Above this many data points one probe suffices: the relative error of the
// trace estimate falls with the number of points.
constexpr std::size_t MANY_POINTS = 10000;
// A grid of more nodes is searched on a coarser grid even when its cells are
// longer than the data spacing there.
constexpr std::size_t MIN_NODES_TO_SEARCH_COARSER = 1u << 17;
constexpr std::size_t MAX_EXACT_TRACE_POINTS = 16;
constexpr double SEARCH_TOLERANCE = 1e-4;
constexpr std::size_t SEARCH_COARSEST_NB_NODES = 4000;
constexpr double MIN_LOG_SMOOTHING = -6;
constexpr double MAX_LOG_SMOOTHING = 4;
constexpr std::uint64_t PROBE_SEED = 0x5eed5eedULL;
// Scores below this fraction of the data's spread (as a squared length: the
// values' spread over the mean slope, squared) are round-off of an exact fit.
constexpr double EXACT_FIT_SCORE = 1e-10;
// Slopes below this fraction of the mean slope at the data count as it.
constexpr double MIN_SLOPE_FRACTION = 1e-3;

struct SmoothingChoice {
    double smoothing = 0;
    double score = 0;
    index_t nb_trials = 0;
    std::vector<std::pair<double, double>> trials;
    // The lowest score of the trials.
    double best_score = 0;
};

// search_fit: the coarsest fit of the family 2^k coarser than `fine` whose
// cells are no longer than `spacing`.
std::unique_ptr<Fit> search_fit(const Fit& fine, double spacing) {
    std::unique_ptr<Fit> result;
    const Fit* current = &fine;
    while (true) {
        auto next = current->coarsened();
        const bool large = result == nullptr && fine.nb_entries() > MIN_NODES_TO_SEARCH_COARSER;
        if (next == nullptr || (next->cell_length() > spacing && !large))
            break;
        result = std::move(next);
        current = result.get();
    }
    return result;
}

// choose_smoothing: the smoothing chosen for this layering.
SmoothingChoice choose_smoothing(const Fit& fit, const FitTargets& data, double spacing,
                                 index_t dimension, const Layering& layering,
                                 const CurvatureSolverOptions& options,
                                 ParallelRunner& runner, double start = 0) {
    const std::size_t nb_samples = data.targets.size();
    std::vector<std::size_t> weighed;
    for (std::size_t s = 0; s < data.nb_values; ++s) {
        if (data.weights[s] > 0)
            weighed.push_back(s);
    }
    const double nb_points = static_cast<double>(weighed.size());
    // Probe coefficients over the samples: w^1/2 z on the data samples.
    std::vector<std::vector<double>> probes;
    const bool exact = weighed.size() <= MAX_EXACT_TRACE_POINTS;
    if (exact) {
        for (const std::size_t s : weighed) {
            probes.emplace_back(nb_samples, 0.0);
            probes.back()[s] = std::sqrt(data.weights[s]);
        }
    } else {
        std::mt19937_64 random(PROBE_SEED);
        const index_t nb_probes = weighed.size() > MANY_POINTS ? 1 : NB_PROBES;
        for (index_t k = 0; k < nb_probes; ++k) {
            probes.emplace_back(nb_samples, 0.0);
            for (const std::size_t s : weighed) {
                probes.back()[s] = ((random() >> 11) & 1u ? 1.0 : -1.0) *
                                   std::sqrt(data.weights[s]);
            }
        }
    }
    const NumericVector b = data.right_hand_side(fit);
    std::vector<NumericVector> probe_b;
    for (const auto& probe : probes) {
        probe_b.emplace_back(fit.nb_entries(), 0.0);
        fit.scatter(probe, probe_b.back());
    }
    // Each trial builds its own hierarchy: a smaller coarsest level than a
    // solve's in 2D, whose factorisation each trial would pay again.
    CurvatureSolverOptions search_options = options;
    if (search_options.coarsest_nb_nodes == 0) {
        search_options.coarsest_nb_nodes =
            std::min(COARSEST_NB_NODES[dimension], SEARCH_COARSEST_NB_NODES);
    }
    // Each trial starts from the solutions of the previous one.
    NumericVector x(fit.nb_entries(), 0.0);
    std::vector<NumericVector> probe_x(probes.size(), NumericVector(fit.nb_entries(), 0.0));
    std::vector<double> measured(nb_samples);
    std::vector<double> slopes(data.nb_values);
    std::vector<double> distances(data.nb_values);

    std::vector<std::pair<double, double>> tried;  // (log10 smoothing, score)
    double last_mean_slope = 0;
    const auto evaluate = [&](double log_smoothing) {
        const CurvatureFactors factors =
            make_factors(std::pow(10.0, log_smoothing), spacing, dimension, layering);
        auto preconditioner = fit.hierarchy(factors, search_options, dimension);
        const LevelOperator& op = preconditioner->level(0);
        const auto precondition = [&](const double* residual, double* correction) {
            preconditioner->apply(residual, correction, runner);
        };
        const double tolerance = std::max(options.relative_tolerance, SEARCH_TOLERANCE);
        solve_conjugate_gradient(op, precondition, b, x, tolerance, options.max_iterations,
                                 runner);
        fit.gather(x, absl::MakeSpan(measured));
        fit.gather_slopes(x, absl::MakeSpan(slopes));
        double mean_slope = 0;
        for (const std::size_t s : weighed)
            mean_slope += slopes[s];
        mean_slope /= nb_points;
        last_mean_slope = mean_slope;
        // Misfits as distances to the iso-surfaces: a pick errs in position,
        // so a field that flattens around its horizon to absorb the scatter
        // gains nothing.
        fit.gather_distances(x, data.targets, MIN_SLOPE_FRACTION * mean_slope,
                             absl::MakeSpan(distances));
        double misfit = 0;
        for (const std::size_t s : weighed)
            misfit += data.weights[s] * distances[s] * distances[s];
        double trace = 0;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            solve_conjugate_gradient(op, precondition, probe_b[k], probe_x[k], tolerance,
                                     options.max_iterations, runner);
            fit.gather(probe_x[k], absl::MakeSpan(measured));
            for (const std::size_t s : weighed)
                trace += probes[k][s] * measured[s];
        }
        if (!exact)
            trace /= static_cast<double>(probes.size());
        const double freedom = 1 - trace / nb_points;
        const double score = freedom > 0 ? misfit / nb_points / (freedom * freedom)
                                         : std::numeric_limits<double>::infinity();
        tried.emplace_back(log_smoothing, score);
        return score;
    };

    // Walk by decades downhill from 1, then refine on the parabola through
    // the best decade and its two neighbours. Data that a field fits exactly
    // whatever the smoothing (a plane) leave only round-off in the scores:
    // their smoothing stays 1.
    double spread = 0;
    for (const std::size_t s : weighed)
        spread += data.weights[s] * data.targets[s] * data.targets[s];
    if (!(spread > 0))
        return {1.0, 0.0, 0, {}, 0.0};
    const double f0 = evaluate(start);
    const double f1 = evaluate(start - 1);
    const double exact_fit = last_mean_slope > 0 ? EXACT_FIT_SCORE * spread / nb_points /
                                                       (last_mean_slope * last_mean_slope)
                                                 : 0.0;
    if (f0 <= exact_fit && f1 <= exact_fit) {
        const double score = start == 0 ? f0 : evaluate(0);
        SmoothingChoice choice{1.0, score, static_cast<index_t>(tried.size()), {},
                               std::min({f0, f1, score})};
        for (const auto& [at, score] : tried)
            choice.trials.emplace_back(std::pow(10.0, at), score);
        return choice;
    }
    // The walk goes on past the best score while the scores stay within
    // PARSIMONY of it, so that the stiffest of the fields the data cannot
    // tell apart is known.
    const double step = f1 < f0 ? -1 : 1;
    double best = f1 < f0 ? start - 1 : start;
    double best_score = std::min(f0, f1);
    for (double next = best + step;
         next >= MIN_LOG_SMOOTHING && next <= MAX_LOG_SMOOTHING; next += step) {
        const double score = evaluate(next);
        if (score < best_score) {
            best = next;
            best_score = score;
        } else if (!(score <= (1 + PARSIMONY) * best_score) || step < 0) {
            break;
        }
    }
    if (step < 0) {
        // Above the best, the decades walked down are known; the walk up
        // goes on from there while the scores stay within PARSIMONY.
        for (double next = best + 1; next <= MAX_LOG_SMOOTHING; ++next) {
            double score = std::numeric_limits<double>::quiet_NaN();
            for (const auto& [at, known] : tried) {
                if (at == next)
                    score = known;
            }
            if (std::isnan(score))
                score = evaluate(next);
            if (!(score <= (1 + PARSIMONY) * best_score))
                break;
        }
    }
    // Half a decade above the largest smoothing within PARSIMONY, when the
    // decade above it is not.
    {
        double largest = -std::numeric_limits<double>::infinity();
        for (const auto& [at, score] : tried) {
            if (score <= (1 + PARSIMONY) * best_score)
                largest = std::max(largest, at);
        }
        if (std::isfinite(largest) && largest + 0.5 <= MAX_LOG_SMOOTHING)
            evaluate(largest + 0.5);
    }
    SmoothingChoice choice;
    choice.nb_trials = static_cast<index_t>(tried.size());
    for (const auto& [at, score] : tried)
        choice.trials.emplace_back(std::pow(10.0, at), score);
    // The largest smoothing whose score is within PARSIMONY of the best.
    choice.score = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    for (const auto& [at, score] : tried) {
        if (score <= (1 + PARSIMONY) * best_score && at > largest) {
            largest = at;
            choice.score = score;
        }
    }
    choice.smoothing = std::isfinite(choice.score) ? std::pow(10.0, largest) : 1.0;
    choice.best_score = best_score;
    return choice;
}

// resolve_smoothing fills the report's smoothing figures: the options'
// smoothing, or the one chosen on a coarser fit of `fine`.
// resolve_smoothing returns the layering and fills the report's smoothing
// and layering figures: the options' smoothing and layering weight, or those
// chosen on a coarser fit of `fine` (see the banner). direction: the stacking
// direction of the data, if any.
Layering resolve_smoothing(const Fit& fine, const FitTargets& data, double spacing,
                           index_t dimension,
                           const std::optional<std::array<double, 3>>& direction,
                           const CurvatureSolverOptions& options, ParallelRunner& runner,
                           CurvatureSolveReport& report) {
    std::vector<Layering> candidates;
    if (options.layering || options.smoothing) {
        const double weight = options.layering ? *options.layering : 0.0;
        candidates.push_back({direction.value_or(std::array<double, 3>{}),
                              direction ? weight : 0.0});
    } else {
        candidates.push_back({});
        if (direction)
            candidates.push_back({*direction, LAYERING_WEIGHT});
    }
    Layering layering = candidates.front();
    if (options.smoothing) {
        report.smoothing = *options.smoothing;
        report.smoothing_score = std::numeric_limits<double>::quiet_NaN();
        report.nb_smoothing_trials = 0;
    } else {
        const auto start = Clock::now();
        const auto coarse = search_fit(fine, spacing);
        std::optional<SmoothingChoice> best;
        report.layering_trials.clear();
        // The walks after the first start from its choice.
        double first_log = 0;
        for (const Layering& candidate : candidates) {
            SmoothingChoice choice =
                choose_smoothing(coarse != nullptr ? *coarse : fine, data, spacing,
                                 dimension, candidate, options, runner, first_log);
            first_log = std::min(std::max(std::log10(choice.smoothing), MIN_LOG_SMOOTHING + 1),
                             MAX_LOG_SMOOTHING);
            report.layering_trials.emplace_back(candidate.weight, choice.best_score);
            if (!best || choice.best_score < best->best_score) {
                best = std::move(choice);
                layering = candidate;
            }
        }
        report.smoothing = best->smoothing;
        report.smoothing_score = best->score;
        report.nb_smoothing_trials = best->nb_trials;
        report.smoothing_trials = best->trials;
        report.smoothing_search_seconds = seconds_since(start);
    }
    report.layering = layering.weight;
    report.layering_direction = layering.direction;
    report.curvature_weight =
        make_factors(report.smoothing, spacing, dimension, layering).smoothing;
    return layering;
}

// misfit_rms: root mean square of the data samples' residuals at x.
double misfit_rms(const Fit& fit, const FitTargets& data, const NumericVector& x) {
    std::vector<double> measured(data.targets.size());
    fit.gather(x, absl::MakeSpan(measured));
    double misfit = 0;
    for (std::size_t s = 0; s < data.nb_values; ++s) {
        const double r = measured[s] - data.targets[s];
        misfit += r * r;
    }
    return std::sqrt(misfit / static_cast<double>(data.nb_values));
}

// data_spacing: (V / W)^(1/D), see the banner.
double data_spacing(double volume, absl::Span<const double> weights, std::size_t nb_values,
                    index_t dimension) {
    double total = 0;
    for (std::size_t s = 0; s < nb_values; ++s)
        total += weights[s];
    return std::pow(volume / total, 1.0 / dimension);
}

}  // namespace

template <index_t D>
CurvatureSolution solve_regular_curvature_problem(
    const RegularCurvatureProblem<D>& problem, const CurvatureSolverOptions& options,
    absl::Span<const double> initial_values) {
    const auto start = Clock::now();
    const std::string where = "[solve_regular_curvature_problem]";
    check_options(options, where);
    const std::size_t nb_cells =
        check_grid<D>(problem.origin, problem.nb_cells, problem.cell_lengths, where);
    if (!problem.active_cells.empty() && problem.active_cells.size() != nb_cells) {
        throw QuarzelException(where, " The active-cell mask has ",
                               problem.active_cells.size(), " entries for ", nb_cells,
                               " cells.");
    }

    GridLevelData<D> fine;
    fine.shape = {problem.nb_cells, problem.cell_lengths};
    const std::size_t nb_nodes = nb_grid_nodes(fine.shape);
    if (!initial_values.empty() && initial_values.size() != nb_nodes) {
        throw QuarzelException(where, " The initial field has ", initial_values.size(),
                               " values for ", nb_nodes, " grid vertices.");
    }
    double cell_volume = 1;
    for (const double length : problem.cell_lengths)
        cell_volume *= length;
    double active_volume = cell_volume * static_cast<double>(nb_cells);
    if (!problem.active_cells.empty()) {
        fine.cell_weights.resize(nb_cells);
        std::size_t nb_active = 0;
        for (std::size_t c = 0; c < nb_cells; ++c) {
            fine.cell_weights[c] = problem.active_cells[c];
            nb_active += problem.active_cells[c];
        }
        active_volume = cell_volume * static_cast<double>(nb_active);
    }
    FitTargets data;
    CurvatureSolution solution;
    std::vector<std::array<double, D>> positions;
    for (std::size_t p = 0; p < problem.data_points.size(); ++p) {
        const CurvatureDataPoint<D>& point = problem.data_points[p];
        check_data_point<D>(point.position, point.value, point.weight, p, where);
        const auto sample = locate(problem, point.position, point.weight);
        if (!sample) {
            ++solution.report.nb_ignored_data_points;
            continue;
        }
        positions.emplace_back();
        for (index_t a = 0; a < D; ++a)
            positions.back()[a] = point.position.value(a) - problem.origin.value(a);
        fine.samples.push_back(*sample);
        data.targets.push_back(point.value);
        data.weights.push_back(point.weight);
    }
    data.nb_values = fine.samples.size();
    const double mean = weighted_mean(data.targets, data.weights, where);
    for (double& target : data.targets)
        target -= mean;
    for (std::size_t p = 0; p < problem.gradient_points.size(); ++p) {
        const CurvatureGradientPoint<D>& point = problem.gradient_points[p];
        check_gradient_point<D>(point.position, point.gradient, point.weight, p, where);
        const auto sample = locate(problem, point.position, point.weight);
        if (!sample) {
            ++solution.report.nb_ignored_data_points;
            continue;
        }
        for (index_t a = 0; a < D; ++a) {
            fine.samples.push_back(*sample);
            fine.samples.back().derivative = a;
            data.targets.push_back(point.gradient[a]);
            data.weights.push_back(point.weight);
        }
    }
    const double spacing = data_spacing(active_volume, data.weights, data.nb_values, D);
    const auto direction = stacking_direction<D>(
        positions, absl::MakeConstSpan(data.targets).first(data.nb_values),
        absl::MakeConstSpan(data.weights).first(data.nb_values));

    ParallelRunner runner(options.nb_threads);
    const RegularFit<D> fit(std::move(fine));
    const Layering layering =
        resolve_smoothing(fit, data, spacing, D, direction, options, runner, solution.report);
    const CurvatureFactors factors =
        make_factors(solution.report.smoothing, spacing, D, layering);

    Hierarchy hierarchy;
    hierarchy.levels.push_back(fit.finest(factors));
    const LevelOperator& finest = *hierarchy.levels.front();
    const GridLayout<D>& layout = fit.layout();
    const auto add_coarse_levels = [&](Hierarchy& h) {
        fit.add_coarse_levels(factors, finest, coarsest_nodes(options, D), h);
    };

    const NumericVector b = data.right_hand_side(fit);
    const NumericVector& smoother_scaling = finest.smoother_scaling();
    NumericVector x(layout.nb_entries, 0.0);
    if (!initial_values.empty()) {
        for (std::size_t node = 0; node < nb_nodes; ++node) {
            const std::ptrdiff_t k = layout.grid_node_entry(node);
            if (smoother_scaling[k] != 0 && std::isfinite(initial_values[node])) {
                x[k] = initial_values[node] - mean;
            }
        }
    }

    // `finest` lives in the hierarchy, or in its preconditioner, till the end.
    iterate(hierarchy, add_coarse_levels, b, x, options, runner, start, solution.report);

    solution.values.assign(nb_nodes, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t node = 0; node < nb_nodes; ++node) {
        const std::ptrdiff_t k = layout.grid_node_entry(node);
        if (smoother_scaling[k] != 0)
            solution.values[node] = x[k] + mean;
    }
    solution.report.data_misfit_rms = misfit_rms(fit, data, x);
    return solution;
}

struct CutSolveCache::State {
    // The system: everything the matrix depends on.
    Point<2> origin;
    std::array<index_t, 2> nb_cells{};
    std::array<double, 2> cell_lengths{};
    std::vector<index_t> value_node_vertices;
    std::vector<CutElement> elements;
    std::vector<ElementSample> samples;
    // The smoothing the options asked for (empty: chosen), and the one used
    // with its figures.
    std::optional<double> requested;
    std::optional<double> requested_layering;
    double smoothing = 0;
    double smoothing_score = 0;
    Layering layering;
    std::size_t coarsest_nb_nodes = 0;
    MultigridSettings multigrid;
    // The data values of the last solve, one per sample.
    std::vector<double> values;
    std::unique_ptr<MultigridPreconditioner> preconditioner;

    std::optional<std::array<double, 3>> direction;

    bool holds(const CutCurvatureProblem& problem, absl::Span<const ElementSample> other,
               const std::optional<std::array<double, 3>>& other_direction,
               const CurvatureSolverOptions& options) const {
        const auto same_sample = [](const ElementSample& a, const ElementSample& b) {
            return a.element == b.element && a.local == b.local && a.weight == b.weight &&
                   a.derivative == b.derivative;
        };
        const auto same_element = [](const CutElement& a, const CutElement& b) {
            return a.cell == b.cell && a.value_nodes == b.value_nodes;
        };
        return origin == problem.origin && nb_cells == problem.nb_cells &&
               cell_lengths == problem.cell_lengths && requested == options.smoothing &&
               requested_layering == options.layering && direction == other_direction &&
               coarsest_nb_nodes == coarsest_nodes(options, 2) &&
               multigrid.smoothing_degree == options.multigrid.smoothing_degree &&
               multigrid.smoothing_range == options.multigrid.smoothing_range &&
               value_node_vertices == problem.value_node_vertices &&
               std::equal(elements.begin(), elements.end(), problem.elements.begin(),
                          problem.elements.end(), same_element) &&
               std::equal(samples.begin(), samples.end(), other.begin(), other.end(),
                          same_sample);
    }
};

CutSolveCache::CutSolveCache() = default;
CutSolveCache::~CutSolveCache() = default;
CutSolveCache::CutSolveCache(CutSolveCache&&) noexcept = default;
CutSolveCache& CutSolveCache::operator=(CutSolveCache&&) noexcept = default;
bool CutSolveCache::empty() const {
    return state_ == nullptr;
}
void CutSolveCache::clear() {
    state_.reset();
}

namespace {

// value_map: the pairs (earlier value, new value) of the samples, sorted and
// distinct, when every earlier value has one new value and the order is kept;
// empty otherwise, or when nothing changed.
std::vector<std::pair<double, double>> value_map(absl::Span<const double> before,
                                                 absl::Span<const double> after) {
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(before.size());
    for (std::size_t s = 0; s < before.size(); ++s)
        pairs.emplace_back(before[s], after[s]);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    bool changed = false;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        changed = changed || pairs[k].first != pairs[k].second;
        if (k == 0)
            continue;
        if (pairs[k].first == pairs[k - 1].first || pairs[k].second < pairs[k - 1].second)
            return {};
    }
    if (!changed)
        return {};
    return pairs;
}

// remapped: `value` through the piecewise-linear map of `pairs`, extended by
// its end pieces (a shift when there is a single pair).
double remapped(const std::vector<std::pair<double, double>>& pairs, double value) {
    if (pairs.size() == 1)
        return value + pairs[0].second - pairs[0].first;
    auto upper = std::upper_bound(
        pairs.begin(), pairs.end(), value,
        [](double v, const std::pair<double, double>& pair) { return v < pair.first; });
    if (upper == pairs.begin())
        ++upper;
    if (upper == pairs.end())
        --upper;
    const auto& [x1, y1] = *upper;
    const auto& [x0, y0] = *(upper - 1);
    return y0 + (value - x0) * (y1 - y0) / (x1 - x0);
}

}  // namespace

CurvatureSolution solve_cut_curvature_problem(const CutCurvatureProblem& problem,
                                              const CurvatureSolverOptions& options,
                                              absl::Span<const double> initial_values,
                                              CutSolveCache* cache) {
    const auto start = Clock::now();
    const std::string where = "[solve_cut_curvature_problem]";
    check_options(options, where);
    check_grid<2>(problem.origin, problem.nb_cells, problem.cell_lengths, where);
    const std::size_t nb_vertices =
        nb_grid_nodes<2>({problem.nb_cells, problem.cell_lengths});
    const std::size_t nb_value_nodes = problem.value_node_vertices.size();
    if (nb_value_nodes >= MAX_NB_ENTRIES) {
        throw QuarzelException(where, " The cut grid has too many value nodes.");
    }
    for (std::size_t n = 0; n < nb_value_nodes; ++n) {
        if (problem.value_node_vertices[n] >= nb_vertices) {
            throw QuarzelException(where, " Value node ", n, " sits at vertex ",
                                   problem.value_node_vertices[n], " of a grid of ",
                                   nb_vertices, " vertices.");
        }
    }
    if (!initial_values.empty() && initial_values.size() != nb_value_nodes) {
        throw QuarzelException(where, " The initial field has ", initial_values.size(),
                               " values for ", nb_value_nodes, " value nodes.");
    }
    const index_t row_length = problem.nb_cells[0] + 1;
    for (std::size_t e = 0; e < problem.elements.size(); ++e) {
        const CutElement& element = problem.elements[e];
        if (element.cell[0] >= problem.nb_cells[0] ||
            element.cell[1] >= problem.nb_cells[1]) {
            throw QuarzelException(where, " Element ", e,
                                   " lies in a cell outside the grid.");
        }
        for (index_t q = 0; q < 4; ++q) {
            const index_t node = element.value_nodes[q];
            const index_t vertex =
                (element.cell[0] + (q & 1u)) + row_length * (element.cell[1] + (q >> 1));
            if (node >= nb_value_nodes || problem.value_node_vertices[node] != vertex) {
                throw QuarzelException(
                    where, " Corner ", q, " of element ", e,
                    " is not a value node at that corner of its cell.");
            }
        }
    }

    std::vector<ElementSample> samples;
    FitTargets data;
    CurvatureSolution solution;
    std::vector<std::array<double, 2>> positions;
    // locate_in_element: the sample of a point in the cell of its element.
    const auto locate_in_element = [&](const Point<2>& position, index_t element,
                                       double weight, std::size_t p, const char* what) {
        if (element >= problem.elements.size()) {
            throw QuarzelException(where, " ", what, " ", p, " refers to element ",
                                   element, " of ", problem.elements.size(), ".");
        }
        ElementSample sample;
        sample.element = element;
        sample.weight = weight;
        const std::array<index_t, 2>& cell = problem.elements[element].cell;
        for (index_t a = 0; a < 2; ++a) {
            const double t = (position.value(a) - problem.origin.value(a)) /
                                 problem.cell_lengths[a] -
                             cell[a];
            if (t < -ELEMENT_TOLERANCE || t > 1 + ELEMENT_TOLERANCE) {
                throw QuarzelException(where, " ", what, " ", p,
                                       " lies outside the cell of its element ", element,
                                       ".");
            }
            sample.local[a] = std::min(std::max(t, 0.0), 1.0);
        }
        return sample;
    };
    for (std::size_t p = 0; p < problem.data_points.size(); ++p) {
        const CutDataPoint& point = problem.data_points[p];
        check_data_point<2>(point.position, point.value, point.weight, p, where);
        if (point.element == NO_ID) {
            ++solution.report.nb_ignored_data_points;
            continue;
        }
        samples.push_back(
            locate_in_element(point.position, point.element, point.weight, p, "Data point"));
        positions.push_back({point.position.value(0) - problem.origin.value(0),
                             point.position.value(1) - problem.origin.value(1)});
        data.targets.push_back(point.value);
        data.weights.push_back(point.weight);
    }
    data.nb_values = samples.size();
    const std::vector<double> values = data.targets;
    const double mean = weighted_mean(data.targets, data.weights, where);
    for (double& target : data.targets)
        target -= mean;
    for (std::size_t p = 0; p < problem.gradient_points.size(); ++p) {
        const CutGradientPoint& point = problem.gradient_points[p];
        check_gradient_point<2>(point.position, point.gradient, point.weight, p, where);
        if (point.element == NO_ID) {
            ++solution.report.nb_ignored_data_points;
            continue;
        }
        const ElementSample sample = locate_in_element(point.position, point.element,
                                                       point.weight, p, "Gradient point");
        for (index_t a = 0; a < 2; ++a) {
            samples.push_back(sample);
            samples.back().derivative = a;
            data.targets.push_back(point.gradient[a]);
            data.weights.push_back(point.weight);
        }
    }
    const double spacing = data_spacing(
        static_cast<double>(problem.elements.size()) * problem.cell_lengths[0] *
            problem.cell_lengths[1],
        data.weights, data.nb_values, 2);

    const auto direction = stacking_direction<2>(
        positions, absl::MakeConstSpan(data.targets).first(data.nb_values),
        absl::MakeConstSpan(data.weights).first(data.nb_values));

    ParallelRunner runner(options.nb_threads);
    CutSolveCache::State* reused = cache != nullptr && cache->state_ != nullptr &&
                                           cache->state_->holds(problem, samples,
                                                                direction, options)
                                       ? cache->state_.get()
                                       : nullptr;
    if (cache != nullptr && reused == nullptr)
        cache->clear();
    const CutFit fit(problem, std::move(samples));
    // A reused hierarchy keeps the smoothing and the layering weight it was
    // built with.
    Layering layering;
    if (reused != nullptr) {
        layering = reused->layering;
        solution.report.smoothing = reused->smoothing;
        solution.report.smoothing_score = reused->smoothing_score;
        solution.report.layering = layering.weight;
        solution.report.layering_direction = layering.direction;
        solution.report.curvature_weight =
            make_factors(reused->smoothing, spacing, 2, layering).smoothing;
    } else {
        layering = resolve_smoothing(fit, data, spacing, 2, direction, options, runner,
                                     solution.report);
    }
    const CurvatureFactors factors =
        make_factors(solution.report.smoothing, spacing, 2, layering);

    Hierarchy hierarchy;
    if (reused == nullptr)
        hierarchy.levels.push_back(fit.finest(factors));
    const LevelOperator& finest = reused != nullptr ? reused->preconditioner->level(0)
                                                    : *hierarchy.levels.front();
    const auto add_coarse_levels = [&](Hierarchy& h) {
        fit.add_coarse_levels(factors, finest, coarsest_nodes(options, 2), h);
    };

    const NumericVector b = data.right_hand_side(fit);
    const NumericVector& smoother_scaling = finest.smoother_scaling();
    NumericVector x(nb_value_nodes, 0.0);
    if (!initial_values.empty()) {
        const auto pairs = reused != nullptr ? value_map(reused->values, values)
                                             : std::vector<std::pair<double, double>>{};
        for (std::size_t n = 0; n < nb_value_nodes; ++n) {
            if (smoother_scaling[n] != 0 && std::isfinite(initial_values[n])) {
                x[n] = (pairs.empty() ? initial_values[n]
                                      : remapped(pairs, initial_values[n])) -
                       mean;
            }
        }
    }

    if (reused != nullptr) {
        iterate_with(finest, *reused->preconditioner, b, x, options, runner, start,
                     solution.report);
        reused->values = values;
    } else {
        iterate(hierarchy, add_coarse_levels, b, x, options, runner, start,
                solution.report);
        if (cache != nullptr && hierarchy.preconditioner != nullptr) {
            auto state = std::make_unique<CutSolveCache::State>();
            state->origin = problem.origin;
            state->nb_cells = problem.nb_cells;
            state->cell_lengths = problem.cell_lengths;
            state->value_node_vertices = problem.value_node_vertices;
            state->elements = problem.elements;
            state->samples = fit.samples();
            state->requested = options.smoothing;
            state->requested_layering = options.layering;
            state->smoothing = solution.report.smoothing;
            state->smoothing_score = solution.report.smoothing_score;
            state->layering = layering;
            state->direction = direction;
            state->coarsest_nb_nodes = coarsest_nodes(options, 2);
            state->multigrid = options.multigrid;
            state->values = values;
            state->preconditioner = std::move(hierarchy.preconditioner);
            cache->state_ = std::move(state);
        }
    }

    solution.values.assign(nb_value_nodes, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t n = 0; n < nb_value_nodes; ++n) {
        if (smoother_scaling[n] != 0)
            solution.values[n] = x[n] + mean;
    }
    solution.report.data_misfit_rms = misfit_rms(fit, data, x);
    return solution;
}

void warn_if_unconverged(const CurvatureSolveReport& report, const char* solver) {
    if (report.converged)
        return;
    Logger::warn("[", solver, "::compute_scalar_function] The solve stopped after ",
                 report.nb_iterations, " iterations at a relative residual of ",
                 report.relative_residual,
                 " without reaching its tolerance: the field may be inaccurate.");
}

template CurvatureSolution solve_regular_curvature_problem<2>(
    const RegularCurvatureProblem<2>&, const CurvatureSolverOptions&,
    absl::Span<const double>);
template CurvatureSolution solve_regular_curvature_problem<3>(
    const RegularCurvatureProblem<3>&, const CurvatureSolverOptions&,
    absl::Span<const double>);

}  // namespace lithra::detail
