// smoothing_accuracy_bench: how faithful the field is between and beyond the
// horizons, against a known truth, with the smoothing chosen from the data
// (default) or given; and what the choice costs.
//
//   build/bench/smoothing_accuracy_bench                   # every case
//   build/bench/smoothing_accuracy_bench --case 3d-100 --smoothing 0.1
//   build/bench/smoothing_accuracy_bench --refinement      # same data, finer grids
//
// Data: folded horizons z = z0 + A sin(2 pi x / L) (z the last axis), five of
// them one unit T = 150 m apart in a 1000 m box, A = 60 m, L = 500 m; each
// pick valued by its horizon's z0, its height jittered by Gaussian noise of 1%
// of T; `picks per cell` picks per cell of the horizon (per cell length in
// 2D, per cell face in 3D). The true field is u = z - A sin(2 pi x / L).
// Printed per case, after time, iterations and peak memory:
// - field error: RMS of u - truth over the nodes between the lowest and the
//   highest horizon, in % of T; and its maximum;
// - gradient: the vertical derivative of u (true: 1) between those horizons,
//   RMS of its deviation and its 1st and 99th percentiles;
// - iso-lines: RMS distance, in cells, between each horizon's iso-line and
//   the horizon along the vertical node lines;
// - beyond: the iso-line of the value one unit above the highest horizon
//   (no pick there): the share of node columns where it is found and its RMS
//   distance to the true surface in % of T.
// Then the same data solved at the chosen smoothing and layering given (a
// single solve): the ratio of the two times (wall-clock and processor) is the
// cost of the choice.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "platform/numerics/detail/curvature_solver.h"

namespace {

using namespace lithra;
using namespace lithra::detail;

constexpr double BOX = 1000.0;
constexpr double UNIT = 150.0;
constexpr double AMPLITUDE = 60.0;
constexpr double FOLD_LENGTH = 500.0;
constexpr double NOISE = 0.01 * UNIT;
const std::vector<double> HORIZONS{150.0, 300.0, 450.0, 600.0, 750.0};

double truth(double x, double z) {
    return z - AMPLITUDE * std::sin(2 * M_PI * x / FOLD_LENGTH);
}

template <index_t D>
RegularCurvatureProblem<D> folded(index_t nb_cells, double picks_per_cell,
                                  double noise, unsigned seed) {
    RegularCurvatureProblem<D> problem;
    const double h = BOX / nb_cells;
    for (index_t a = 0; a < D; ++a) {
        problem.nb_cells[a] = nb_cells;
        problem.cell_lengths[a] = h;
    }
    double horizon_cells = 1;
    for (index_t a = 0; a + 1 < D; ++a)
        horizon_cells *= nb_cells;
    const std::size_t per_horizon =
        static_cast<std::size_t>(picks_per_cell * horizon_cells);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> along(0.0, BOX);
    std::normal_distribution<double> jitter(0.0, noise);
    for (const double z0 : HORIZONS) {
        for (std::size_t p = 0; p < per_horizon; ++p) {
            Point<D> point;
            for (index_t a = 0; a + 1 < D; ++a)
                point.set_value(a, along(random));
            const double x = point.value(0);
            point.set_value(D - 1, z0 + AMPLITUDE * std::sin(2 * M_PI * x / FOLD_LENGTH) +
                                       (noise > 0 ? jitter(random) : 0.0));
            problem.data_points.push_back({point, z0, 1.0});
        }
    }
    return problem;
}

struct Figures {
    double field_rms = 0, field_max = 0;
    double gradient_rms = 0, gradient_p01 = 0, gradient_p99 = 0;
    double iso_rms_cells = 0;
    double beyond_found = 0, beyond_rms = 0;
};

// Columns of nodes along the last axis: column c, level k.
template <index_t D>
Figures measure(const RegularCurvatureProblem<D>& problem,
                const std::vector<double>& values) {
    const index_t n = problem.nb_cells[D - 1];
    const double h = problem.cell_lengths[D - 1];
    const std::size_t nb_columns = values.size() / (n + 1);
    Figures figures;
    double field_sum = 0, gradient_sum = 0;
    std::size_t field_count = 0;
    std::vector<double> gradients;
    double iso_sum = 0;
    std::size_t iso_count = 0;
    double beyond_sum = 0;
    std::size_t beyond_count = 0;
    const double beyond_value = HORIZONS.back() + UNIT;
    for (std::size_t column = 0; column < nb_columns; ++column) {
        const double x = problem.cell_lengths[0] *
                         static_cast<double>(column % (problem.nb_cells[0] + 1));
        const double fold = AMPLITUDE * std::sin(2 * M_PI * x / FOLD_LENGTH);
        const auto at = [&](index_t k) { return values[column + nb_columns * k]; };
        for (index_t k = 0; k <= n; ++k) {
            const double z = k * h;
            if (z < HORIZONS.front() + fold || z > HORIZONS.back() + fold)
                continue;
            const double error = at(k) - truth(x, z);
            field_sum += error * error;
            figures.field_max = std::max(figures.field_max, std::abs(error));
            ++field_count;
            if (k > 0 && k < n) {
                const double gradient = (at(k + 1) - at(k - 1)) / (2 * h);
                gradients.push_back(gradient);
                gradient_sum += (gradient - 1) * (gradient - 1);
            }
        }
        // crossing nearest to z_true of iso-value `value`, or NaN.
        const auto crossing = [&](double value, double expected) {
            double best = std::numeric_limits<double>::quiet_NaN();
            for (index_t k = 0; k < n; ++k) {
                const double below = at(k) - value;
                const double above = at(k + 1) - value;
                if ((below <= 0) == (above <= 0))
                    continue;
                const double z = (k + below / (below - above)) * h;
                if (!(std::abs(z - expected) >= std::abs(best - expected)))
                    best = z;
            }
            return best;
        };
        for (const double z0 : HORIZONS) {
            const double z = crossing(z0, z0 + fold);
            if (std::isfinite(z)) {
                iso_sum += (z - z0 - fold) * (z - z0 - fold) / (h * h);
            } else {
                iso_sum += 1e6;
            }
            ++iso_count;
        }
        const double z = crossing(beyond_value, beyond_value + fold);
        if (std::isfinite(z) && std::abs(z - beyond_value - fold) < UNIT) {
            beyond_sum += (z - beyond_value - fold) * (z - beyond_value - fold);
            ++beyond_count;
        }
    }
    figures.field_rms = 100 * std::sqrt(field_sum / field_count) / UNIT;
    figures.field_max = 100 * figures.field_max / UNIT;
    std::sort(gradients.begin(), gradients.end());
    figures.gradient_rms = 100 * std::sqrt(gradient_sum / gradients.size());
    figures.gradient_p01 = gradients[gradients.size() / 100];
    figures.gradient_p99 = gradients[gradients.size() * 99 / 100];
    figures.iso_rms_cells = std::sqrt(iso_sum / iso_count);
    figures.beyond_found = 100.0 * beyond_count / nb_columns;
    figures.beyond_rms =
        beyond_count > 0 ? 100 * std::sqrt(beyond_sum / beyond_count) / UNIT : NAN;
    return figures;
}

struct Case {
    std::string name;
    index_t dimension;
    index_t nb_cells;
    double picks_per_cell;
    double noise;
};

template <index_t D>
void run(const Case& c, const CurvatureSolverOptions& options) {
    const auto problem = folded<D>(c.nb_cells, c.picks_per_cell, c.noise, 7);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    const CurvatureSolution solution = solve_regular_curvature_problem<D>(problem, options);
    const double seconds = bench::seconds_since(start);
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const CurvatureSolveReport& r = solution.report;
    const Figures f = measure<D>(problem, solution.values);
    std::printf(
        "%-14s %s time %7.3f s (search %6.3f s, %u trials)  cycles %3u  peak %7.1f MiB  "
        "smoothing %.3g (lambda %.3g, score %.3g)  layering %.3g  points %zu\n"
        "%-14s field %.2f %% rms, %.2f %% max  gradient dev %.1f %% rms [p1 %.3f, p99 "
        "%.3f]  iso %.3f cells rms  beyond found %.0f %%, %.2f %% rms\n",
        c.name.c_str(), options.smoothing ? "given " : "chosen", seconds,
        r.smoothing_search_seconds, r.nb_smoothing_trials, r.nb_iterations,
        bench::peak_mebibytes(), r.smoothing, r.curvature_weight, r.smoothing_score,
        r.layering, problem.data_points.size(), "", f.field_rms, f.field_max, f.gradient_rms,
        f.gradient_p01, f.gradient_p99, f.iso_rms_cells, f.beyond_found, f.beyond_rms);
    std::printf("%-14s trials:", "");
    for (const auto& [smoothing, score] : r.smoothing_trials)
        std::printf(" %.3g:%.4g", smoothing, score);
    std::printf("  layerings:");
    for (const auto& [layering, score] : r.layering_trials)
        std::printf(" %.3g:%.4g", layering, score);
    std::printf("\n");
    std::fflush(stdout);
    if (!options.smoothing || !options.layering) {
        CurvatureSolverOptions fixed = options;
        fixed.smoothing = r.smoothing;
        fixed.layering = r.layering;
        const auto fixed_start = std::chrono::steady_clock::now();
        const std::clock_t fixed_cpu_start = std::clock();
        const CurvatureSolution again = solve_regular_curvature_problem<D>(problem, fixed);
        const double fixed_seconds = bench::seconds_since(fixed_start);
        const double fixed_cpu =
            static_cast<double>(std::clock() - fixed_cpu_start) / CLOCKS_PER_SEC;
        std::printf(
            "%-14s given  time %7.3f s  cycles %3u: chosen / given time %.2f, processor "
            "time %.2f (%.2f s / %.2f s)\n",
            c.name.c_str(), fixed_seconds, again.report.nb_iterations, seconds / fixed_seconds,
            cpu / fixed_cpu, cpu, fixed_cpu);
    }
}

// refinement: the same data (2D, picks and noise as the case 2d-*) on grids of
// 100, 200 and 400 cells; RMS difference of the coarse grid's field and the
// finer ones' at the coarse nodes between the horizons, in % of T.
void refinement(const CurvatureSolverOptions& options, index_t dimension) {
    const index_t base = dimension == 2 ? 100 : 32;
    std::vector<std::vector<double>> fields;
    std::vector<double> chosen;
    for (const index_t factor : {1, 2, 4}) {
        RegularCurvatureProblem<2> p2;
        RegularCurvatureProblem<3> p3;
        if (dimension == 2) {
            p2 = folded<2>(base, 4.0, NOISE, 11);
            p2.nb_cells = {{base * factor, base * factor}};
            p2.cell_lengths = {{BOX / (base * factor), BOX / (base * factor)}};
        } else {
            p3 = folded<3>(base, 4.0, NOISE, 11);
            p3.nb_cells = {{base * factor, base * factor, base * factor}};
            const double h = BOX / (base * factor);
            p3.cell_lengths = {{h, h, h}};
        }
        const auto start = std::chrono::steady_clock::now();
        const auto solution = dimension == 2
                                  ? solve_regular_curvature_problem<2>(p2, options)
                                  : solve_regular_curvature_problem<3>(p3, options);
        std::printf("refinement %uD x%u: %u cells per axis, %.3f s, smoothing %.3g\n",
                    dimension, factor, base * factor, bench::seconds_since(start),
                    solution.report.smoothing);
        // The field at the coarse grid's nodes.
        std::vector<double> coarse;
        const index_t fine_row = base * factor + 1;
        std::size_t nb_coarse = 1;
        for (index_t a = 0; a < dimension; ++a)
            nb_coarse *= base + 1;
        for (std::size_t node = 0; node < nb_coarse; ++node) {
            std::size_t rest = node, fine_node = 0, stride = 1;
            for (index_t a = 0; a < dimension; ++a) {
                fine_node += stride * (rest % (base + 1)) * factor;
                rest /= base + 1;
                stride *= fine_row;
            }
            coarse.push_back(solution.values[fine_node]);
        }
        fields.push_back(std::move(coarse));
    }
    const double h = BOX / base;
    for (std::size_t f = 1; f < fields.size(); ++f) {
        double sum = 0;
        std::size_t count = 0;
        const std::size_t nb_columns = fields[0].size() / (base + 1);
        for (std::size_t node = 0; node < fields[0].size(); ++node) {
            const double x = h * static_cast<double>(node % (base + 1));
            const double z = h * static_cast<double>(node / nb_columns);
            const double fold = AMPLITUDE * std::sin(2 * M_PI * x / FOLD_LENGTH);
            if (z < HORIZONS.front() + fold || z > HORIZONS.back() + fold)
                continue;
            const double d = fields[f][node] - fields[0][node];
            sum += d * d;
            ++count;
        }
        std::printf("refinement %uD: x1 vs x%u: %.3f %% of a unit rms between the horizons\n",
                    dimension, 1u << f, 100 * std::sqrt(sum / count) / UNIT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Case> all{
        {"2d-1pick", 2, 400, 1, NOISE},     {"2d-10picks", 2, 400, 10, NOISE},
        {"2d-exact", 2, 400, 4, 0},         {"3d-1pick", 3, 64, 1, NOISE},
        {"3d-10picks", 3, 64, 10, NOISE},   {"3d-100", 3, 100, 1, NOISE},
        {"3d-100-exact", 3, 100, 1, 0},
    };
    std::vector<Case> selected;
    CurvatureSolverOptions options;
    bool refine = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--case" && i + 1 < argc) {
            const std::string name = argv[++i];
            for (const Case& c : all) {
                if (c.name == name)
                    selected.push_back(c);
            }
        } else if (argument == "--smoothing" && i + 1 < argc) {
            options.smoothing = std::atof(argv[++i]);
        } else if (argument == "--layering" && i + 1 < argc) {
            options.layering = std::atof(argv[++i]);
        } else if (argument == "--refinement") {
            refine = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--case NAME]... [--smoothing S] [--layering G] "
                         "[--refinement]\n",
                         argv[0]);
            return 2;
        }
    }
    if (refine) {
        refinement(options, 2);
        refinement(options, 3);
        return 0;
    }
    if (selected.empty())
        selected = all;
    for (const Case& c : selected) {
        if (c.dimension == 2) {
            run<2>(c, options);
        } else {
            run<3>(c, options);
        }
    }
    return 0;
}
