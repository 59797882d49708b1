#include "platform/numerics/detail/curvature_solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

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
// Weight of the data on a level relative to the finer level (see coarsen).
constexpr double COARSE_DATA_FACTOR = 0.5;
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
    if (!(options.smoothing > 0) || !std::isfinite(options.smoothing)) {
        throw QuarzelException(where, " The smoothing must be positive and finite.");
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

// coarsen fills `coarse` with the grid twice as coarse as `fine` on the axes
// it marks in `coarsened`; false when `fine` is to be the coarsest level.
template <index_t D>
bool coarsen(const GridLevelData<D>& fine, std::size_t coarsest_nb_nodes,
             GridLevelData<D>& coarse, std::array<bool, D>& coarsened) {
    if (nb_grid_nodes(fine.shape) <= coarsest_nb_nodes)
        return false;
    index_t nb_children = 1;
    for (index_t a = 0; a < D; ++a) {
        coarsened[a] = fine.shape.nb_cells[a] >= MIN_CELLS_TO_COARSEN;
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

    // Coarse levels weigh the data half as much as the level below: with
    // multilinear prolongation, the coarse data terms pin the field along the
    // horizons much harder than the fine ones (they are exact for coarse
    // functions, while the curvature terms of a prolonged function are about
    // twice the coarse ones), and relaxing them halves the cycles on data
    // concentrated on horizons, while scattered data keep their count. Only
    // the preconditioner changes, not the solution.
    coarse.samples.resize(fine.samples.size());
    for (std::size_t s = 0; s < fine.samples.size(); ++s) {
        const CellSample<D>& from = fine.samples[s];
        CellSample<D>& to = coarse.samples[s];
        to.weight = from.weight * COARSE_DATA_FACTOR;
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
    if (!coarsen<D>(fine, coarsest_nb_nodes, current, coarsened))
        return;
    auto op = std::make_unique<GridCurvatureOperator<D>>(
        current.shape, current.cell_weights, current.samples, factors);
    transfers.push_back(make_first_transfer(*op, coarsened));
    const GridCurvatureOperator<D>* previous = op.get();
    levels.push_back(std::move(op));
    GridLevelData<D> next;
    while (coarsen<D>(current, coarsest_nb_nodes, next, coarsened)) {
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

CurvatureFactors make_factors(double smoothing, double reference_length,
                              index_t dimension) {
    CurvatureFactors factors;
    factors.smoothing = smoothing * std::pow(reference_length, 4.0 - dimension);
    factors.ridge = RIDGE * std::pow(reference_length, -static_cast<double>(dimension));
    return factors;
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
    if (!problem.active_cells.empty()) {
        fine.cell_weights.resize(nb_cells);
        for (std::size_t c = 0; c < nb_cells; ++c)
            fine.cell_weights[c] = problem.active_cells[c];
    }
    std::vector<double> values;
    std::vector<double> weights;
    CurvatureSolution solution;
    for (std::size_t p = 0; p < problem.data_points.size(); ++p) {
        const CurvatureDataPoint<D>& point = problem.data_points[p];
        check_data_point<D>(point.position, point.value, point.weight, p, where);
        const auto sample = locate(problem, point.position, point.weight);
        if (!sample) {
            ++solution.report.nb_ignored_data_points;
            continue;
        }
        fine.samples.push_back(*sample);
        values.push_back(point.value);
        weights.push_back(point.weight);
    }
    const double mean = weighted_mean(values, weights, where);
    double volume = 1;
    for (const double length : problem.cell_lengths)
        volume *= length;
    const CurvatureFactors factors =
        make_factors(options.smoothing, std::pow(volume, 1.0 / D), D);

    ParallelRunner runner(options.nb_threads);
    Hierarchy hierarchy;
    auto finest_op = std::make_unique<GridCurvatureOperator<D>>(
        fine.shape, fine.cell_weights, fine.samples, factors);
    const GridCurvatureOperator<D>& finest = *finest_op;
    const GridLayout<D>& layout = finest.layout();
    hierarchy.levels.push_back(std::move(finest_op));
    const auto add_coarse_levels = [&](Hierarchy& h) {
        append_coarse_levels<D>(
            fine, factors, coarsest_nodes(options, D),
            [&](const GridCurvatureOperator<D>& coarse,
                const std::array<bool, D>& coarsened) {
                return std::make_unique<GridTransfer<D>>(
                    layout, coarse.layout(), coarsened, finest.smoother_scaling());
            },
            h.levels, h.transfers);
    };

    std::array<std::ptrdiff_t, (1u << D)> corner_offsets{};
    for (index_t q = 0; q < (1u << D); ++q) {
        for (index_t a = 0; a < D; ++a) {
            if ((q >> a) & 1u)
                corner_offsets[q] += layout.strides[a];
        }
    }
    NumericVector b(layout.nb_entries, 0.0);
    for (std::size_t s = 0; s < fine.samples.size(); ++s) {
        const auto phi = corner_weights<D>(fine.samples[s].local);
        const std::ptrdiff_t low = layout.entry(fine.samples[s].cell);
        for (index_t q = 0; q < (1u << D); ++q) {
            b[low + corner_offsets[q]] += weights[s] * phi[q] * (values[s] - mean);
        }
    }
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
    double misfit = 0;
    for (std::size_t s = 0; s < fine.samples.size(); ++s) {
        const auto phi = corner_weights<D>(fine.samples[s].local);
        const std::ptrdiff_t low = layout.entry(fine.samples[s].cell);
        double value = mean;
        for (index_t q = 0; q < (1u << D); ++q)
            value += phi[q] * x[low + corner_offsets[q]];
        misfit += (value - values[s]) * (value - values[s]);
    }
    solution.report.data_misfit_rms = std::sqrt(misfit / fine.samples.size());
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
    double smoothing = 0;
    std::size_t coarsest_nb_nodes = 0;
    MultigridSettings multigrid;
    // The data values of the last solve, one per sample.
    std::vector<double> values;
    std::unique_ptr<MultigridPreconditioner> preconditioner;

    bool holds(const CutCurvatureProblem& problem, absl::Span<const ElementSample> other,
               const CurvatureSolverOptions& options) const {
        const auto same_sample = [](const ElementSample& a, const ElementSample& b) {
            return a.element == b.element && a.local == b.local && a.weight == b.weight;
        };
        const auto same_element = [](const CutElement& a, const CutElement& b) {
            return a.cell == b.cell && a.value_nodes == b.value_nodes;
        };
        return origin == problem.origin && nb_cells == problem.nb_cells &&
               cell_lengths == problem.cell_lengths && smoothing == options.smoothing &&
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
    std::vector<double> values;
    std::vector<double> weights;
    CurvatureSolution solution;
    for (std::size_t p = 0; p < problem.data_points.size(); ++p) {
        const CutDataPoint& point = problem.data_points[p];
        check_data_point<2>(point.position, point.value, point.weight, p, where);
        if (point.element == NO_ID) {
            ++solution.report.nb_ignored_data_points;
            continue;
        }
        if (point.element >= problem.elements.size()) {
            throw QuarzelException(where, " Data point ", p, " refers to element ",
                                   point.element, " of ", problem.elements.size(), ".");
        }
        ElementSample sample;
        sample.element = point.element;
        sample.weight = point.weight;
        const std::array<index_t, 2>& cell = problem.elements[point.element].cell;
        for (index_t a = 0; a < 2; ++a) {
            const double t = (point.position.value(a) - problem.origin.value(a)) /
                                 problem.cell_lengths[a] -
                             cell[a];
            if (t < -ELEMENT_TOLERANCE || t > 1 + ELEMENT_TOLERANCE) {
                throw QuarzelException(where, " Data point ", p,
                                       " lies outside the cell of its element ",
                                       point.element, ".");
            }
            sample.local[a] = std::min(std::max(t, 0.0), 1.0);
        }
        samples.push_back(sample);
        values.push_back(point.value);
        weights.push_back(point.weight);
    }
    const double mean = weighted_mean(values, weights, where);
    const CurvatureFactors factors =
        make_factors(options.smoothing,
                     std::sqrt(problem.cell_lengths[0] * problem.cell_lengths[1]), 2);

    ParallelRunner runner(options.nb_threads);
    CutSolveCache::State* reused = cache != nullptr && cache->state_ != nullptr &&
                                           cache->state_->holds(problem, samples, options)
                                       ? cache->state_.get()
                                       : nullptr;
    if (cache != nullptr && reused == nullptr)
        cache->clear();
    Hierarchy hierarchy;
    auto finest_op = reused != nullptr ? nullptr
                                       : std::make_unique<CutCurvatureOperator>(
                                             problem, samples, factors);
    const LevelOperator& finest =
        reused != nullptr ? reused->preconditioner->level(0) : *finest_op;
    if (finest_op != nullptr)
        hierarchy.levels.push_back(std::move(finest_op));
    // Coarse levels are cut problems too, down to the coarsest size.
    const auto add_coarse_levels = [&](Hierarchy& h) {
        const std::size_t coarsest_nb_nodes = coarsest_nodes(options, 2);
        std::unique_ptr<CutCurvatureProblem> coarse_problem;
        const CutCurvatureProblem* current = &problem;
        std::vector<ElementSample> current_samples = samples;
        const LevelOperator* previous = &finest;
        std::vector<double> current_weights;
        while (current->value_node_vertices.size() > coarsest_nb_nodes) {
            const std::array<bool, 2> coarsened{
                current->nb_cells[0] >= MIN_CELLS_TO_COARSEN,
                current->nb_cells[1] >= MIN_CELLS_TO_COARSEN};
            if (!coarsened[0] && !coarsened[1])
                break;
            CutCoarsening coarsening =
                coarsen_cut_problem(*current, coarsened, current_weights);
            std::vector<ElementSample> coarse_samples = coarsen_element_samples(
                *current, coarsening, current_samples, COARSE_DATA_FACTOR);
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
    };

    NumericVector b(nb_value_nodes, 0.0);
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const auto phi = corner_weights<2>(samples[s].local);
        const auto& nodes = problem.elements[samples[s].element].value_nodes;
        for (index_t q = 0; q < 4; ++q)
            b[nodes[q]] += weights[s] * phi[q] * (values[s] - mean);
    }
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
            state->samples = samples;
            state->smoothing = options.smoothing;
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
    double misfit = 0;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const auto phi = corner_weights<2>(samples[s].local);
        const auto& nodes = problem.elements[samples[s].element].value_nodes;
        double value = mean;
        for (index_t q = 0; q < 4; ++q)
            value += phi[q] * x[nodes[q]];
        misfit += (value - values[s]) * (value - values[s]);
    }
    solution.report.data_misfit_rms = std::sqrt(misfit / samples.size());
    return solution;
}

template CurvatureSolution solve_regular_curvature_problem<2>(
    const RegularCurvatureProblem<2>&, const CurvatureSolverOptions&,
    absl::Span<const double>);
template CurvatureSolution solve_regular_curvature_problem<3>(
    const RegularCurvatureProblem<3>&, const CurvatureSolverOptions&,
    absl::Span<const double>);

}  // namespace lithra::detail
