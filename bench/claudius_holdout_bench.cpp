// claudius_holdout_bench: how well the field predicts picks it did not see, on
// the real four-horizon interpretation in data/claudius, and what it costs.
//
//   build/bench/claudius_holdout_bench                  # smoothing chosen from the data
//   build/bench/claudius_holdout_bench --smoothing 0.1  # smoothing given
//   build/bench/claudius_holdout_bench --orientations   # with the 25 normals too
//
// 10% of the value picks (demo::split_picks, seed 2024, as claudius_bench) are held out;
// the others and, on demand, the orientation rows (as normals pointing
// towards increasing values, weight 1) constrain a field on a grid of cells
// of about 37.5 m over the survey box (100 x 145 x 71 nodes). Printed: time,
// iterations, peak memory, the smoothing used, then the RMS and the largest
// difference, in value units, between the field at the held-out picks and
// their values, and the same on the picks used.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "platform/numerics/detail/curvature_solver.h"
#include "demo/claudius.h"

namespace {

using namespace lithra;
using namespace lithra::detail;

constexpr double CELL = 37.5;
constexpr double HOLD_OUT = 0.1;

double interpolate(const RegularCurvatureProblem<3>& problem,
                   const std::vector<double>& values, const Point<3>& position) {
    std::array<index_t, 3> cell{};
    std::array<double, 3> local{};
    for (index_t a = 0; a < 3; ++a) {
        const double t =
            (position.value(a) - problem.origin.value(a)) / problem.cell_lengths[a];
        const double c = std::min(std::max(std::floor(t), 0.0), problem.nb_cells[a] - 1.0);
        cell[a] = static_cast<index_t>(c);
        local[a] = t - c;
    }
    double value = 0;
    for (index_t q = 0; q < 8; ++q) {
        std::size_t node = 0, stride = 1;
        double weight = 1;
        for (index_t a = 0; a < 3; ++a) {
            const index_t offset = (q >> a) & 1u;
            node += stride * (cell[a] + offset);
            stride *= problem.nb_cells[a] + 1;
            weight *= offset ? local[a] : 1 - local[a];
        }
        value += weight * values[node];
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    CurvatureSolverOptions options;
    bool orientations = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--smoothing" && i + 1 < argc) {
            options.smoothing = std::atof(argv[++i]);
        } else if (argument == "--orientations") {
            orientations = true;
        } else {
            std::fprintf(stderr, "usage: %s [--smoothing S] [--orientations]\n", argv[0]);
            return 2;
        }
    }
    const demo::ClaudiusData data = demo::load_claudius();
    RegularCurvatureProblem<3> problem;
    problem.origin = data.box.min();
    for (index_t a = 0; a < 3; ++a) {
        const double extent = data.box.max().value(a) - data.box.min().value(a);
        problem.nb_cells[a] = static_cast<index_t>(std::lround(extent / CELL));
        problem.cell_lengths[a] = extent / problem.nb_cells[a];
    }
    const auto split =
        demo::split_picks(static_cast<index_t>(data.picks.size()), HOLD_OUT, 2024);
    for (const index_t k : split[0]) {
        const auto& pick = data.picks[k];
        problem.data_points.push_back({pick.position, pick.value, 1.0});
    }
    double rate = 0;
    if (orientations) {
        // The rate of the values across the layers: the mean over the picks
        // used of value per metre of depth below the shallowest horizon.
        double min_value = 1e300, max_value = -1e300, top = 0, bottom = 0;
        std::size_t nb_top = 0, nb_bottom = 0;
        for (const auto& point : problem.data_points) {
            min_value = std::min(min_value, point.value);
            max_value = std::max(max_value, point.value);
        }
        for (const auto& point : problem.data_points) {
            if (point.value == min_value) {
                top += point.position.value(2);
                ++nb_top;
            } else if (point.value == max_value) {
                bottom += point.position.value(2);
                ++nb_bottom;
            }
        }
        rate = (max_value - min_value) / (top / nb_top - bottom / nb_bottom);
        for (const auto& orientation : data.orientations) {
            const Vector<3> n = orientation.normal * (rate / orientation.normal.length());
            problem.gradient_points.push_back(
                {orientation.position, {{n.value(0), n.value(1), n.value(2)}}, 1.0});
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const CurvatureSolution solution = solve_regular_curvature_problem<3>(problem, options);
    const double seconds = lithra::bench::seconds_since(start);
    double held_sum = 0, held_max = 0;
    const std::size_t nb_held = split[1].size();
    for (const index_t k : split[1]) {
        const auto& pick = data.picks[k];
        const double error = interpolate(problem, solution.values, pick.position) - pick.value;
        held_sum += error * error;
        held_max = std::max(held_max, std::abs(error));
    }
    const CurvatureSolveReport& r = solution.report;
    std::printf(
        "claudius %ux%ux%u nodes, %zu picks used, %zu held out, %zu orientations "
        "(rate %.3f per m)\n"
        "time %.3f s (search %.3f s, %u trials)  cycles %u  peak %.1f MiB  smoothing %s "
        "%.3g (lambda %.3g, score %.3g)\n"
        "held-out rms %.3f value units, max %.3f; misfit rms on the picks used %.3f\n",
        problem.nb_cells[0] + 1, problem.nb_cells[1] + 1, problem.nb_cells[2] + 1,
        problem.data_points.size(), nb_held, problem.gradient_points.size(), rate,
        seconds, r.smoothing_search_seconds, r.nb_smoothing_trials, r.nb_iterations,
        lithra::bench::peak_mebibytes(), options.smoothing ? "given" : "chosen",
        r.smoothing, r.curvature_weight, r.smoothing_score, std::sqrt(held_sum / nb_held),
        held_max, r.data_misfit_rms);
    return 0;
}
