#include "platform/numerics/detail/curvature_solver.h"

#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/numerics/detail/cut_curvature_operator.h"
#include "platform/numerics/detail/parallel_runner.h"

namespace lithra::detail {
namespace {

template <index_t D>
using Field = std::function<double(const Point<D>&)>;

template <index_t D>
RegularCurvatureProblem<D> make_grid(const std::array<index_t, D>& nb_cells,
                                     const std::array<double, D>& cell_lengths,
                                     const Point<D>& origin = Point<D>{}) {
    RegularCurvatureProblem<D> problem;
    problem.origin = origin;
    problem.nb_cells = nb_cells;
    problem.cell_lengths = cell_lengths;
    return problem;
}

template <index_t D>
Point<D> grid_vertex(const RegularCurvatureProblem<D>& problem, std::size_t vertex) {
    Point<D> point;
    for (index_t a = 0; a < D; ++a) {
        point.set_value(
            a, problem.origin.value(a) +
                   problem.cell_lengths[a] * (vertex % (problem.nb_cells[a] + 1)));
        vertex /= problem.nb_cells[a] + 1;
    }
    return point;
}

// add_random_data samples `field` at `count` random points of the box part
// [low, high] (fractions of the box along each axis).
template <index_t D>
void add_random_data(RegularCurvatureProblem<D>& problem, const Field<D>& field,
                     index_t count, unsigned seed, std::array<double, D> low = {},
                     std::array<double, D> high = {}) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (index_t a = 0; a < D; ++a) {
        if (high[a] == 0)
            high[a] = 1;
    }
    for (index_t p = 0; p < count; ++p) {
        Point<D> point;
        for (index_t a = 0; a < D; ++a) {
            const double t = low[a] + (high[a] - low[a]) * unit(random);
            point.set_value(a, problem.origin.value(a) +
                                   t * problem.nb_cells[a] * problem.cell_lengths[a]);
        }
        problem.data_points.push_back({point, field(point), 1.0});
    }
}

// multilevel: options under which the small grids of these tests still get a
// few coarse levels, the path that large grids take.
CurvatureSolverOptions multilevel() {
    CurvatureSolverOptions options;
    options.coarsest_nb_nodes = 200;
    return options;
}

double max_abs(const std::vector<double>& values) {
    double result = 0;
    for (const double v : values) {
        if (std::isfinite(v))
            result = std::max(result, std::abs(v));
    }
    return result;
}

// Dipping planes: data sampled from a linear function over the whole box are
// reproduced at every node, which the data's hull covers up to the box sides.
TEST(CurvatureSolver, ReproducesLinearFields) {
    {
        auto problem = make_grid<2>({{40, 30}}, {{2.0, 1.5}}, Point<2>{{100, -50}});
        const Field<2> plane = [](const Point<2>& p) {
            return 3 + 0.5 * p.value(0) - 0.2 * p.value(1);
        };
        add_random_data<2>(problem, plane, 300, 1);
        // Points on the box corners put every node inside the data's hull.
        for (const auto& corner : {Point<2>{{100, -50}}, Point<2>{{180, -50}},
                                   Point<2>{{100, -5}}, Point<2>{{180, -5}}}) {
            problem.data_points.push_back({corner, plane(corner), 1.0});
        }
        const auto solution = solve_regular_curvature_problem<2>(problem, multilevel());
        ASSERT_TRUE(solution.report.converged);
        EXPECT_GT(solution.report.nb_levels, 1u);
        for (std::size_t v = 0; v < solution.values.size(); ++v) {
            const double expected = plane(grid_vertex(problem, v));
            EXPECT_NEAR(solution.values[v], expected, 1e-6 * std::abs(expected))
                << "vertex " << v;
        }
        EXPECT_LT(solution.report.data_misfit_rms, 1e-6);
    }
    {
        auto problem = make_grid<3>({{12, 10, 14}}, {{1.0, 1.0, 0.5}});
        const Field<3> plane = [](const Point<3>& p) {
            return 10 + 0.3 * p.value(0) + 0.1 * p.value(1) - p.value(2);
        };
        add_random_data<3>(problem, plane, 400, 2);
        for (index_t q = 0; q < 8; ++q) {
            const Point<3> corner{
                {12.0 * (q & 1), 10.0 * ((q >> 1) & 1), 7.0 * (q >> 2)}};
            problem.data_points.push_back({corner, plane(corner), 1.0});
        }
        const auto solution = solve_regular_curvature_problem<3>(problem);
        ASSERT_TRUE(solution.report.converged);
        EXPECT_GT(solution.report.nb_levels, 1u);
        for (std::size_t v = 0; v < solution.values.size(); ++v) {
            const double expected = plane(grid_vertex(problem, v));
            EXPECT_NEAR(solution.values[v], expected, 1e-6 * std::abs(expected))
                << "vertex " << v;
        }
    }
}

// Folded layers: horizons z = z0 + A sin(2 pi x / L), z the last axis, each
// point valued by its horizon's z0. Where data cover a horizon, the iso-line
// (iso-surface) of z0 lies within a quarter cell (RMS) of it, measured along
// the vertical node lines.
template <index_t D>
void check_folded_layers(const std::array<index_t, D>& nb_cells,
                         index_t points_per_horizon) {
    const std::vector<double> horizons{0.25, 0.45, 0.7};
    const double height = nb_cells[D - 1];
    const double amplitude = 0.08 * height;
    const double fold_length = nb_cells[0];
    std::array<double, D> lengths;
    lengths.fill(1.0);
    auto problem = make_grid<D>(nb_cells, lengths);
    const auto surface = [&](double z0, double x) {
        return z0 * height + amplitude * std::sin(2 * M_PI * x / fold_length);
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double z0 : horizons) {
        for (index_t p = 0; p < points_per_horizon; ++p) {
            Point<D> point;
            for (index_t a = 0; a + 1 < D; ++a)
                point.set_value(a, unit(random) * nb_cells[a]);
            point.set_value(D - 1, surface(z0, point.value(0)));
            problem.data_points.push_back({point, z0 * height, 1.0});
        }
    }
    const auto solution = solve_regular_curvature_problem<D>(problem, multilevel());
    ASSERT_TRUE(solution.report.converged);
    EXPECT_GT(solution.report.nb_levels, 2u);
    EXPECT_LE(solution.report.nb_iterations, 30u);

    const index_t nb_columns =
        static_cast<index_t>(solution.values.size() / (nb_cells[D - 1] + 1));
    double squared_error = 0;
    index_t nb_crossings = 0;
    for (index_t column = 0; column < nb_columns; ++column) {
        const double x = column % (nb_cells[0] + 1);
        for (const double z0 : horizons) {
            const double expected = surface(z0, x);
            const double iso = z0 * height;
            // The crossing nearest to the true horizon, between nodes k and k+1.
            double best = std::numeric_limits<double>::infinity();
            for (index_t k = 0; k < nb_cells[D - 1]; ++k) {
                const double below =
                    solution.values[column + std::size_t{nb_columns} * k] - iso;
                const double above =
                    solution.values[column + std::size_t{nb_columns} * (k + 1)] - iso;
                if ((below <= 0) == (above <= 0))
                    continue;
                const double z = k + below / (below - above);
                if (std::abs(z - expected) < std::abs(best - expected))
                    best = z;
            }
            ASSERT_TRUE(std::isfinite(best));
            squared_error += (best - expected) * (best - expected);
            ++nb_crossings;
        }
    }
    EXPECT_LT(std::sqrt(squared_error / nb_crossings), 0.25) << D << "D";
}

TEST(CurvatureSolver, FoldedLayersIsoLinesWithinAQuarterCell) {
    check_folded_layers<2>({{64, 64}}, 64);
    check_folded_layers<3>({{20, 20, 20}}, 200);
}

// Scaling the box and the data positions by 1000 leaves the field unchanged.
TEST(CurvatureSolver, FieldDoesNotDependOnTheLengthUnit) {
    const auto build = [](double scale) {
        auto problem = make_grid<2>({{48, 40}}, {{1.0 * scale, 2.0 * scale}},
                                    Point<2>{{10 * scale, -5 * scale}});
        std::mt19937 random(4);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (index_t p = 0; p < 150; ++p) {
            const double x = unit(random), y = unit(random);
            problem.data_points.push_back(
                {Point<2>{{(10 + 48 * x) * scale, (-5 + 80 * y) * scale}},
                 std::sin(6 * x) + y * y, 1.0});
        }
        return problem;
    };
    const auto reference = solve_regular_curvature_problem<2>(build(1));
    const auto scaled = solve_regular_curvature_problem<2>(build(1000));
    ASSERT_EQ(reference.values.size(), scaled.values.size());
    const double range = max_abs(reference.values);
    for (std::size_t v = 0; v < reference.values.size(); ++v) {
        EXPECT_NEAR(scaled.values[v], reference.values[v], 1e-8 * range)
            << "vertex " << v;
    }
}

// An inactive strip one cell wide splits the grid: different planes on each
// side are each reproduced. Points in the strip or outside the grid are
// ignored and counted; vertices of no active cell get NaN.
TEST(CurvatureSolver, InactiveStripDecouplesItsSides) {
    auto problem = make_grid<2>({{40, 20}}, {{1.0, 1.0}});
    problem.active_cells.assign(40 * 20, true);
    for (index_t j = 0; j < 20; ++j)
        problem.active_cells[20 + 40 * j] = false;
    // A corner cell alone inactive with its neighbours: vertex (40, 20) then has
    // no active cell.
    problem.active_cells[39 + 40 * 19] = false;
    const Field<2> left = [](const Point<2>& p) {
        return 1 + 0.2 * p.value(0) + 0.1 * p.value(1);
    };
    const Field<2> right = [](const Point<2>& p) {
        return 7 - 0.3 * p.value(0) + 0.4 * p.value(1);
    };
    add_random_data<2>(problem, left, 150, 5, {{0.0, 0.0}}, {{0.5, 1.0}});
    add_random_data<2>(problem, right, 150, 6, {{21.0 / 40, 0.0}}, {{1.0, 1.0}});
    for (const double x : {0.0, 20.0}) {
        for (const double y : {0.0, 20.0}) {
            const Point<2> corner{{x, y}};
            problem.data_points.push_back({corner, left(corner), 1.0});
        }
    }
    for (const double x : {21.0, 40.0}) {
        for (const double y : {0.0, 19.0}) {
            const Point<2> corner{{x, y}};
            problem.data_points.push_back({corner, right(corner), 1.0});
        }
    }
    problem.data_points.push_back({Point<2>{{20.5, 3.0}}, 100.0, 1.0});
    problem.data_points.push_back({Point<2>{{-1.0, 3.0}}, 100.0, 1.0});
    const auto solution = solve_regular_curvature_problem<2>(problem, multilevel());
    ASSERT_TRUE(solution.report.converged);
    EXPECT_EQ(solution.report.nb_ignored_data_points, 2u);
    EXPECT_TRUE(std::isnan(solution.values.back()));
    const double range = max_abs(solution.values);
    for (std::size_t v = 0; v + 1 < solution.values.size(); ++v) {
        const Point<2> p = grid_vertex(problem, v);
        if (p.value(0) <= 20) {
            EXPECT_NEAR(solution.values[v], left(p), 1e-6 * range) << "vertex " << v;
        } else if (p.value(1) <= 19 || p.value(0) <= 39) {
            EXPECT_NEAR(solution.values[v], right(p), 1e-6 * range) << "vertex " << v;
        }
    }
}

// cut_problem describes the grid of `regular` as a cut grid: one element per
// active cell, and two value nodes at each vertex of column `cut_column` (one
// for the cells on each side) when cut_column is not NO_ID.
CutCurvatureProblem cut_problem(const RegularCurvatureProblem<2>& regular,
                                index_t cut_column) {
    CutCurvatureProblem problem;
    problem.origin = regular.origin;
    problem.nb_cells = regular.nb_cells;
    problem.cell_lengths = regular.cell_lengths;
    const index_t row = regular.nb_cells[0] + 1;
    const index_t nb_vertices = row * (regular.nb_cells[1] + 1);
    for (index_t v = 0; v < nb_vertices; ++v)
        problem.value_node_vertices.push_back(v);
    std::vector<index_t> right_node(nb_vertices, NO_ID);
    if (cut_column != NO_ID) {
        for (index_t j = 0; j <= regular.nb_cells[1]; ++j) {
            right_node[cut_column + row * j] =
                static_cast<index_t>(problem.value_node_vertices.size());
            problem.value_node_vertices.push_back(cut_column + row * j);
        }
    }
    std::vector<index_t> element_of_cell(regular.nb_cells[0] * regular.nb_cells[1],
                                         NO_ID);
    for (index_t j = 0; j < regular.nb_cells[1]; ++j) {
        for (index_t i = 0; i < regular.nb_cells[0]; ++i) {
            const index_t cell = i + regular.nb_cells[0] * j;
            if (!regular.active_cells.empty() && !regular.active_cells[cell])
                continue;
            std::array<index_t, 4> nodes;
            for (index_t q = 0; q < 4; ++q) {
                const index_t v = (i + (q & 1)) + row * (j + (q >> 1));
                nodes[q] =
                    (i == cut_column && right_node[v] != NO_ID) ? right_node[v] : v;
            }
            element_of_cell[cell] = static_cast<index_t>(problem.elements.size());
            problem.elements.push_back({{{i, j}}, nodes});
        }
    }
    for (const auto& point : regular.data_points) {
        const index_t i = std::min<index_t>(
            static_cast<index_t>((point.position.value(0) - regular.origin.value(0)) /
                                 regular.cell_lengths[0]),
            regular.nb_cells[0] - 1);
        const index_t j = std::min<index_t>(
            static_cast<index_t>((point.position.value(1) - regular.origin.value(1)) /
                                 regular.cell_lengths[1]),
            regular.nb_cells[1] - 1);
        problem.data_points.push_back({point.position, point.value, point.weight,
                                       element_of_cell[i + regular.nb_cells[0] * j]});
    }
    return problem;
}

TEST(CurvatureSolver, CutGridWithoutCutMatchesRegularGrid) {
    auto regular = make_grid<2>({{40, 30}}, {{1.0, 1.5}}, Point<2>{{3, 4}});
    regular.active_cells.assign(40 * 30, true);
    for (index_t i = 0; i < 8; ++i)
        regular.active_cells[i + 40 * (29 - i)] = false;
    add_random_data<2>(
        regular,
        [](const Point<2>& p) { return std::sin(p.value(0) / 5) + 0.1 * p.value(1); },
        120, 7);
    CurvatureSolverOptions options = multilevel();
    options.relative_tolerance = 1e-13;
    // The discretisations must agree; the smoothing searches run on coarse
    // grids of their own.
    options.smoothing = 0.1;
    const auto expected = solve_regular_curvature_problem<2>(regular, options);
    const auto cut = solve_cut_curvature_problem(cut_problem(regular, NO_ID), options);
    ASSERT_TRUE(expected.report.converged);
    ASSERT_TRUE(cut.report.converged);
    EXPECT_GT(cut.report.nb_levels, 1u);
    EXPECT_EQ(cut.report.nb_ignored_data_points, expected.report.nb_ignored_data_points);
    const double range = max_abs(expected.values);
    ASSERT_EQ(cut.values.size(), expected.values.size());
    for (std::size_t v = 0; v < expected.values.size(); ++v) {
        if (std::isnan(expected.values[v])) {
            EXPECT_TRUE(std::isnan(cut.values[v])) << "vertex " << v;
        } else {
            EXPECT_NEAR(cut.values[v], expected.values[v], 1e-8 * range)
                << "vertex " << v;
        }
    }
}

// A large cut level is applied band by band on two threads: the product
// must be the one of its assembled matrix.
TEST(CurvatureSolver, CutOperatorAppliedInBandsMatchesItsMatrix) {
    auto regular = make_grid<2>({{150, 120}}, {{1.0, 2.0}});
    add_random_data<2>(
        regular, [](const Point<2>& p) { return p.value(0); }, 500, 3);
    const auto problem = cut_problem(regular, 75);
    std::vector<ElementSample> samples;
    for (const auto& point : problem.data_points) {
        const auto& cell = problem.elements[point.element].cell;
        samples.push_back(
            {point.element,
             {point.position.value(0) - cell[0], point.position.value(1) / 2 - cell[1]},
             point.weight});
    }
    const CutCurvatureOperator op(problem, samples, {0.1, 1e-10});
    const std::size_t n = op.nb_entries();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(n), expected(n, 0.0), y(n);
    for (double& value : x)
        value = unit(random);
    op.for_each_entry([&](std::size_t row, std::size_t column, double value) {
        expected[row] += value * x[column];
    });
    ParallelRunner runner(2);
    op.apply(x.data(), y.data(), runner);
    for (std::size_t k = 0; k < n; ++k)
        ASSERT_NEAR(y[k], expected[k], 1e-12 * (1 + std::abs(expected[k]))) << k;
}

// A solve keeps its hierarchy in a cache: a later solve of the same system
// with other data values reuses it and starts from the earlier field passed
// through the map of old to new values. Whatever the cache holds, the result
// is the cold solve's.
TEST(CurvatureSolver, CacheReusedOnlyForTheSameSystem) {
    auto regular = make_grid<2>({{60, 40}}, {{1.0, 1.0}});
    for (int h = 0; h < 3; ++h) {
        for (double x = 0.25; x < 60; x += 0.5) {
            const Point<2> point{{x, 8.0 + 12 * h + 3 * std::sin(x / 9)}};
            regular.data_points.push_back({point, -10.0 * (2 - h), 1.0});
        }
    }
    CurvatureSolverOptions options = multilevel();
    options.relative_tolerance = 1e-10;
    // Given, as a reused hierarchy keeps the smoothing and layering chosen
    // for the data it was built with, where a cold solve chooses anew.
    options.smoothing = 0.1;
    options.layering = 0;
    CutSolveCache cache;
    auto problem = cut_problem(regular, NO_ID);
    const auto first = solve_cut_curvature_problem(problem, options, {}, &cache);
    ASSERT_FALSE(cache.empty());

    const struct {
        const char* change;
        std::function<void(CutDataPoint&)> apply;
        bool iterations_saved;
    } cases[] = {
        {"one horizon moved (the map is not affine)",
         [](CutDataPoint& p) { p.value = p.value == -20 ? -26 : p.value; }, true},
        {"affine map: the mapped field is already the solution",
         [](CutDataPoint& p) { p.value = 2 * p.value + 3; }, true},
        {"a weight changed: another system", [](CutDataPoint& p) { p.weight = 2; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        auto changed = problem;
        for (auto& point : changed.data_points)
            c.apply(point);
        CutSolveCache warm_cache;
        solve_cut_curvature_problem(problem, options, {}, &warm_cache);
        const auto cold = solve_cut_curvature_problem(changed, options);
        const auto warm =
            solve_cut_curvature_problem(changed, options, first.values, &warm_cache);
        const double range = max_abs(cold.values);
        for (std::size_t n = 0; n < cold.values.size(); ++n)
            ASSERT_NEAR(warm.values[n], cold.values[n], 1e-7 * range) << "node " << n;
        const auto plain = solve_cut_curvature_problem(changed, options, first.values);
        if (c.iterations_saved) {
            EXPECT_LT(warm.report.nb_iterations, plain.report.nb_iterations);
        } else {
            EXPECT_EQ(warm.report.nb_iterations, plain.report.nb_iterations);
        }
    }
    auto affine = problem;
    for (auto& point : affine.data_points)
        point.value = 2 * point.value + 3;
    EXPECT_EQ(solve_cut_curvature_problem(affine, options, first.values, &cache)
                  .report.nb_iterations,
              0u);
}

// A straight cut along a vertex column lets the field jump: a different plane
// on each side is reproduced, the two value nodes of each cut vertex taking
// one plane each. Cuts along even and odd columns of even and odd grids: an
// odd column runs through the middle of the coarse cells, which the coarse
// levels must split too, or the cycles blow up.
TEST(CurvatureSolver, CutKeepsTheJump) {
    const struct {
        index_t nb_columns;
        index_t cut;
    } cases[] = {{40, 20}, {41, 21}, {39, 13}};
    for (const auto& c : cases) {
        auto regular = make_grid<2>({{c.nb_columns, 24}}, {{1.0, 1.0}});
        const double cut = c.cut;
        const Field<2> left = [](const Point<2>& p) {
            return 2 + 0.1 * p.value(0) - 0.3 * p.value(1);
        };
        const Field<2> right = [](const Point<2>& p) {
            return -4 + 0.5 * p.value(0) + 0.2 * p.value(1);
        };
        const double fraction = cut / c.nb_columns;
        add_random_data<2>(regular, left, 150, 8, {{0.0, 0.0}}, {{fraction - 1e-3, 1.0}});
        add_random_data<2>(regular, right, 150, 9, {{fraction + 1e-3, 0.0}},
                           {{1.0, 1.0}});
        for (const double x : {0.0, cut - 1e-3, cut + 1e-3, double(c.nb_columns)}) {
            for (const double y : {0.0, 24.0}) {
                const Point<2> corner{{x, y}};
                regular.data_points.push_back(
                    {corner, x < cut ? left(corner) : right(corner), 1.0});
            }
        }
        const CutCurvatureProblem problem = cut_problem(regular, c.cut);
        const auto solution = solve_cut_curvature_problem(problem, multilevel());
        ASSERT_TRUE(solution.report.converged) << "cut " << c.cut;
        EXPECT_GT(solution.report.nb_levels, 2u);
        EXPECT_LE(solution.report.nb_iterations, 30u) << "cut " << c.cut;
        const index_t row = c.nb_columns + 1;
        for (std::size_t n = 0; n < solution.values.size(); ++n) {
            const index_t vertex = problem.value_node_vertices[n];
            const Point<2> p{{double(vertex % row), double(vertex / row)}};
            // Value nodes numbered past the vertices are the right side's at
            // the cut.
            const bool on_left = p.value(0) < cut || (p.value(0) == cut && n < row * 25u);
            const double expected = on_left ? left(p) : right(p);
            EXPECT_NEAR(solution.values[n], expected, 1e-6 * (1 + std::abs(expected)))
                << "cut " << c.cut << ", value node " << n;
        }
    }
}

// A section-like cut grid: the active domain is the part of the box left of
// a slanted line (the cells whose centre lies left of it, a ragged boundary
// of half cells at every coarse level), a fault along a vertex column ends
// inside it, and data lie along four horizons only, jumping across the
// fault. Coarse elements along the ragged boundary hold only some of their
// fine cells; unless they stay tied to their neighbours as the fine elements
// are, the coarse levels float there and the cycles run into the hundreds.
TEST(CurvatureSolver, SlantedDomainWithAFaultTipConvergesQuickly) {
    constexpr index_t N = 128;
    constexpr index_t FAULT_COLUMN = 41;
    constexpr index_t TIP_ROW = 70;
    const auto inside = [](double x, double y) { return x < 90 - 0.4 * y; };
    const auto field = [&](double x, double y) {
        return 0.1 * y + 0.01 * x + (x > FAULT_COLUMN && y < TIP_ROW ? 1.5 : 0);
    };
    CutCurvatureProblem problem;
    problem.nb_cells = {{N, N}};
    problem.cell_lengths = {{2.0, 2.0}};
    const index_t row = N + 1;
    for (index_t v = 0; v < row * row; ++v)
        problem.value_node_vertices.push_back(v);
    std::vector<index_t> right_node(row * row, NO_ID);
    for (index_t j = 0; j < TIP_ROW; ++j) {
        right_node[FAULT_COLUMN + row * j] =
            static_cast<index_t>(problem.value_node_vertices.size());
        problem.value_node_vertices.push_back(FAULT_COLUMN + row * j);
    }
    std::vector<index_t> element_of_cell(N * N, NO_ID);
    for (index_t j = 0; j < N; ++j) {
        for (index_t i = 0; i < N; ++i) {
            if (!inside(i + 0.5, j + 0.5))
                continue;
            std::array<index_t, 4> nodes;
            for (index_t q = 0; q < 4; ++q) {
                const index_t v = (i + (q & 1)) + row * (j + (q >> 1));
                nodes[q] =
                    i == FAULT_COLUMN && right_node[v] != NO_ID ? right_node[v] : v;
            }
            element_of_cell[i + N * j] = static_cast<index_t>(problem.elements.size());
            problem.elements.push_back({{{i, j}}, nodes});
        }
    }
    for (const double y : {10.3, 33.7, 61.2, 101.9}) {
        for (double x = 0.1; x < N; x += 0.25) {
            const index_t cell = static_cast<index_t>(x) + N * static_cast<index_t>(y);
            if (element_of_cell[cell] == NO_ID)
                continue;
            problem.data_points.push_back(
                {Point<2>{{2 * x, 2 * y}}, field(x, y), 1.0, element_of_cell[cell]});
        }
    }
    CurvatureSolverOptions options;
    options.coarsest_nb_nodes = 100;
    const auto solution = solve_cut_curvature_problem(problem, options);
    EXPECT_TRUE(solution.report.converged);
    EXPECT_GT(solution.report.nb_levels, 4u);
    EXPECT_LT(solution.report.nb_iterations, 40u);
    // The field keeps the throw of the fault below its tip.
    const index_t j = 33;
    EXPECT_NEAR(solution.values[right_node[FAULT_COLUMN + row * j]] -
                    solution.values[FAULT_COLUMN + row * j],
                1.5, 0.1);
}

// A warm start from the solution stops at once; after a small change of the
// data it takes fewer cycles than a cold start.
TEST(CurvatureSolver, WarmStartCutsTheCycles) {
    auto problem = make_grid<3>({{16, 16, 16}}, {{1.0, 1.0, 1.0}});
    add_random_data<3>(
        problem,
        [](const Point<3>& p) { return p.value(2) - 2 * std::sin(p.value(0) / 3); }, 300,
        10);
    const auto cold = solve_regular_curvature_problem<3>(problem);
    ASSERT_TRUE(cold.report.converged);
    const auto warm = solve_regular_curvature_problem<3>(problem, {}, cold.values);
    EXPECT_LE(warm.report.nb_iterations, 1u);
    EXPECT_TRUE(warm.report.converged);
    problem.data_points[0].value += 0.01;
    const auto changed = solve_regular_curvature_problem<3>(problem, {}, cold.values);
    EXPECT_TRUE(changed.report.converged);
    EXPECT_LT(changed.report.nb_iterations, cold.report.nb_iterations);
}

TEST(CurvatureSolver, RejectsInvalidInput) {
    const auto valid = [] {
        auto problem = make_grid<2>({{8, 8}}, {{1.0, 1.0}});
        problem.data_points.push_back({Point<2>{{1, 1}}, 1.0, 1.0});
        problem.data_points.push_back({Point<2>{{5, 2}}, 2.0, 1.0});
        return problem;
    };
    const std::vector<std::function<void(RegularCurvatureProblem<2>&)>> regular_cases{
        [](auto& p) { p.nb_cells[1] = 0; },
        [](auto& p) { p.cell_lengths[0] = -1; },
        [](auto& p) { p.cell_lengths[1] = std::numeric_limits<double>::infinity(); },
        [](auto& p) { p.active_cells.assign(10, true); },
        [](auto& p) { p.data_points[0].value = std::nan(""); },
        [](auto& p) { p.data_points[1].weight = -1; },
        [](auto& p) { p.data_points[1].position.set_value(0, std::nan("")); },
        [](auto& p) { p.data_points.clear(); },
        [](auto& p) {
            p.active_cells.assign(64, false);
        },  // every point then lies outside the active cells
        [](auto& p) {
            p.nb_cells = {{100000, 100000}};
        },
    };
    for (std::size_t c = 0; c < regular_cases.size(); ++c) {
        auto problem = valid();
        regular_cases[c](problem);
        EXPECT_THROW(solve_regular_curvature_problem<2>(problem), QuarzelException)
            << "case " << c;
    }
    const std::vector<double> wrong_size(3, 0.0);
    EXPECT_THROW(solve_regular_curvature_problem<2>(valid(), {}, wrong_size),
                 QuarzelException);
    for (const auto& [smoothing, layering] :
         std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, -1.0}, {1.0, NAN}}) {
        CurvatureSolverOptions bad_options;
        bad_options.smoothing = smoothing;
        bad_options.layering = layering;
        EXPECT_THROW(solve_regular_curvature_problem<2>(valid(), bad_options),
                     QuarzelException)
            << smoothing << " " << layering;
    }

    const std::vector<std::function<void(CutCurvatureProblem&)>> cut_cases{
        [](auto& p) { p.elements[3].value_nodes[1] = p.elements[3].value_nodes[0]; },
        [](auto& p) { p.elements[0].value_nodes[2] = 1000; },
        [](auto& p) {
            p.elements[5].cell = {{8, 0}};
        },
        [](auto& p) { p.value_node_vertices[0] = 81; },
        [](auto& p) { p.data_points[0].element = 500; },
        [](auto& p) {
            p.data_points[0].position = Point<2>{{6.5, 6.5}};
        },
    };
    for (std::size_t c = 0; c < cut_cases.size(); ++c) {
        auto problem = cut_problem(valid(), NO_ID);
        cut_cases[c](problem);
        EXPECT_THROW(solve_cut_curvature_problem(problem), QuarzelException)
            << "case " << c;
    }
}

// Noisy folded horizons (2D): picks valued by their horizon, their height
// jittered; the field's error against the truth z - fold(x) between the
// horizons, in units of the horizon spacing.
struct NoisyFolds {
    static constexpr double SPACING = 10;
    static constexpr double AMPLITUDE = 4;
    static double fold(double x) { return AMPLITUDE * std::sin(2 * M_PI * x / 40); }

    static RegularCurvatureProblem<2> problem(index_t nb_cells, double noise) {
        auto problem = make_grid<2>({{nb_cells, nb_cells}},
                                    {{80.0 / nb_cells, 80.0 / nb_cells}});
        std::mt19937 random(5);
        std::uniform_real_distribution<double> along(0.0, 80.0);
        std::normal_distribution<double> jitter(0.0, noise);
        for (const double z0 : {20.0, 30.0, 40.0, 50.0, 60.0}) {
            for (index_t p = 0; p < 160; ++p) {
                const double x = along(random);
                problem.data_points.push_back(
                    {Point<2>{{x, z0 + fold(x) + jitter(random)}}, z0, 1.0});
            }
        }
        return problem;
    }

    // error_between_horizons: RMS of field - truth at the nodes of the
    // 20-cell grid between the outer horizons, over SPACING; `values` on a
    // grid of nb_cells, a multiple of 20.
    static double error_between_horizons(const std::vector<double>& values,
                                         index_t nb_cells,
                                         const std::vector<double>* other = nullptr) {
        const index_t step = nb_cells / 20;
        double sum = 0;
        index_t count = 0;
        for (index_t j = 0; j <= 20; ++j) {
            for (index_t i = 0; i <= 20; ++i) {
                const double x = 4.0 * i, z = 4.0 * j;
                if (z < 20 + fold(x) || z > 60 + fold(x))
                    continue;
                const double value = values[step * i + (nb_cells + 1) * step * j];
                const double reference = other != nullptr ? (*other)[i + 21 * j] : z - fold(x);
                sum += (value - reference) * (value - reference);
                ++count;
            }
        }
        return std::sqrt(sum / count) / SPACING;
    }
};

// The chosen smoothing predicts the truth better than weights a thousand
// times off either way, and the report says what was chosen and its score.
TEST(CurvatureSolver, SmoothingChosenFromTheDataFitsBetweenTheHorizons) {
    const auto problem = NoisyFolds::problem(80, 0.1);
    const auto chosen = solve_regular_curvature_problem<2>(problem);
    ASSERT_TRUE(chosen.report.converged);
    EXPECT_GT(chosen.report.nb_smoothing_trials, 2u);
    EXPECT_TRUE(std::isfinite(chosen.report.smoothing_score));
    const double error = NoisyFolds::error_between_horizons(chosen.values, 80);
    EXPECT_LT(error, 0.03);
    for (const double factor : {1e-3, 1e3}) {
        CurvatureSolverOptions options;
        options.smoothing = chosen.report.smoothing * factor;
        options.layering = chosen.report.layering;
        const auto given = solve_regular_curvature_problem<2>(problem, options);
        EXPECT_TRUE(std::isnan(given.report.smoothing_score));
        EXPECT_EQ(given.report.nb_smoothing_trials, 0u);
        EXPECT_GT(NoisyFolds::error_between_horizons(given.values, 80), error)
            << "smoothing x" << factor;
    }
}

// Layers stacked along the vertical: the data choose the layered energy, which
// carries the folds a unit beyond the highest picks and keeps the gradient
// steady across the units; the isotropic one damps them there.
TEST(CurvatureSolver, LayeringCarriesTheFoldsBeyondThePicks) {
    const auto problem = NoisyFolds::problem(80, 0.1);
    const struct {
        std::optional<double> layering;
        double min_beyond, max_beyond;
    } cases[] = {{std::nullopt, 0, 0.05}, {0.0, 0.2, 1e9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layering ? "isotropic" : "chosen");
        CurvatureSolverOptions options;
        options.layering = c.layering;
        const auto solution = solve_regular_curvature_problem<2>(problem, options);
        ASSERT_TRUE(solution.report.converged);
        if (!c.layering) {
            EXPECT_EQ(solution.report.layering, 30);
            EXPECT_NEAR(solution.report.layering_direction[1], 1, 1e-2);
            EXPECT_EQ(solution.report.layering_trials.size(), 2u);
            EXPECT_LT(NoisyFolds::error_between_horizons(solution.values, 80), 0.01);
        }
        // The iso-line of the value a unit above the highest horizon, along
        // each node column, against the folded truth, in units.
        double sum = 0;
        for (index_t i = 0; i <= 80; ++i) {
            const double x = i;
            double crossing = NAN;
            for (index_t j = 0; j < 80; ++j) {
                const double below = solution.values[i + 81 * j] - 70;
                const double above = solution.values[i + 81 * (j + 1)] - 70;
                if ((below <= 0) != (above <= 0))
                    crossing = j + below / (below - above);
            }
            ASSERT_TRUE(std::isfinite(crossing)) << "column " << i;
            const double error = crossing - 70 - NoisyFolds::fold(x);
            sum += error * error;
        }
        const double beyond = std::sqrt(sum / 81) / NoisyFolds::SPACING;
        EXPECT_GE(beyond, c.min_beyond);
        EXPECT_LT(beyond, c.max_beyond);
    }
}

// The curvature weight is physical: grids 2x and 4x finer give the same field
// between the horizons, with the smoothing given or chosen.
TEST(CurvatureSolver, FieldDoesNotDependOnTheGridRefinement) {
    for (const bool given : {true, false}) {
        CurvatureSolverOptions options;
        if (given)
            options.smoothing = 0.3;
        std::vector<std::vector<double>> coarse_fields;
        std::vector<double> coarse;
        for (const index_t nb_cells : {40u, 80u, 160u}) {
            auto problem = NoisyFolds::problem(20, 0.1);
            problem.nb_cells = {{nb_cells, nb_cells}};
            problem.cell_lengths = {{80.0 / nb_cells, 80.0 / nb_cells}};
            const auto solution = solve_regular_curvature_problem<2>(problem, options);
            ASSERT_TRUE(solution.report.converged);
            if (coarse.empty()) {
                const index_t step = nb_cells / 20;
                for (index_t j = 0; j <= 20; ++j) {
                    for (index_t i = 0; i <= 20; ++i)
                        coarse.push_back(solution.values[step * i + (nb_cells + 1) * step * j]);
                }
                continue;
            }
            EXPECT_LT(NoisyFolds::error_between_horizons(solution.values, nb_cells, &coarse),
                      0.005)
                << nb_cells << " cells, smoothing " << (given ? "given" : "chosen");
        }
    }
}

// Gradient points fix what value points at one level leave free.
TEST(CurvatureSolver, GradientPointsFixTheDip) {
    auto problem = make_grid<3>({{10, 10, 10}}, {{1.0, 1.0, 1.0}});
    const std::array<double, 3> gradient{{0.2, -0.1, 1.0}};
    const auto plane = [&](const Point<3>& p) {
        return gradient[0] * (p.value(0) - 5) + gradient[1] * (p.value(1) - 5) +
               gradient[2] * (p.value(2) - 5);
    };
    for (index_t i = 0; i <= 10; i += 2) {
        for (index_t j = 0; j <= 10; j += 2) {
            const double z = 5 - (gradient[0] * (i - 5.0) + gradient[1] * (j - 5.0));
            problem.data_points.push_back({Point<3>{{1.0 * i, 1.0 * j, z}}, 0.0, 1.0});
        }
    }
    problem.gradient_points.push_back({Point<3>{{2.5, 7.5, 4.0}}, gradient, 1.0});
    problem.gradient_points.push_back({Point<3>{{7.5, 2.5, 6.0}}, gradient, 1.0});
    const auto solution = solve_regular_curvature_problem<3>(problem, multilevel());
    ASSERT_TRUE(solution.report.converged)
        << solution.report.nb_iterations << " " << solution.report.relative_residual << " "
        << solution.report.smoothing;
    for (std::size_t v = 0; v < solution.values.size(); ++v)
        EXPECT_NEAR(solution.values[v], plane(grid_vertex(problem, v)), 1e-5) << v;
}

// A solve stopped by the iteration cap says so in its report, and the
// callers' warning gives the iterations and the residual reached.
TEST(CurvatureSolver, UnconvergedSolveIsReportedAndWarned) {
    auto problem = make_grid<2>({{32, 32}}, {{1.0, 1.0}});
    add_random_data<2>(
        problem, [](const Point<2>& p) { return std::sin(p.value(0) / 4) + p.value(1); },
        200, 3);
    CurvatureSolverOptions options = multilevel();
    options.smoothing = 0.1;
    options.max_iterations = 2;
    const auto solution = solve_regular_curvature_problem<2>(problem, options);
    EXPECT_FALSE(solution.report.converged);
    EXPECT_EQ(solution.report.nb_iterations, 2u);
    std::vector<std::pair<Logger::Level, std::string>> lines;
    const auto previous = Logger::set_sink(
        [&](Logger::Level level, absl::string_view line) { lines.emplace_back(level, line); });
    warn_if_unconverged(solution.report, "Solver");
    options.max_iterations = 500;
    warn_if_unconverged(solve_regular_curvature_problem<2>(problem, options).report,
                        "Solver");
    Logger::set_sink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Logger::Level::warn);
    EXPECT_NE(lines[0].second.find("after 2 iterations"), std::string::npos) << lines[0].second;
    EXPECT_NE(lines[0].second.find("relative residual"), std::string::npos);
}

}  // namespace
}  // namespace lithra::detail
