// curvature_solver_bench: time, cycles, residual, peak memory and data misfit
// of the curvature-minimisation solver on folded layers, cold and warm.
//
//   build/bench/curvature_solver_bench            # every case, the big ones last
//   build/bench/curvature_solver_bench --quick    # 3D 64^3 and 2D 1000^2 only
//   build/bench/curvature_solver_bench --case 3d-100 --threads 1
//
// Data: horizons z = z0 + A sin(2 pi x / L) (z the last axis), five of them,
// each point's value the iso-value z0 of its horizon, points spread at random
// on the horizons, as many as 2% of the grid nodes. The field z - A sin(2 pi x
// / L) fits them exactly. Each grid runs in a child process, so that the peak
// resident memory (VmHWM) printed is the case's own: cold solve, warm start
// on unchanged data, then warm start after the folds grew by 2%. The cut
// case puts the 2D layers on a cut grid with a vertical fault in the middle.
// The smoothing is chosen from the data at each solve unless --smoothing
// gives it (setup time includes the choice).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/numerics/detail/curvature_solver.h"

namespace {

using namespace lithra;
using namespace lithra::detail;

constexpr double BOX = 1000.0;
constexpr double FOLD_LENGTH = 500.0;
constexpr double FOLD_AMPLITUDE = 60.0;
constexpr double DATA_FRACTION = 0.02;
const std::vector<double> HORIZONS{200.0, 350.0, 500.0, 650.0, 800.0};
constexpr double FAULT_THROW = 40.0;

struct Case {
    std::string name;
    index_t dimension;  // 0: the 2D cut grid
    index_t nb_nodes_per_axis;
};

long peak_memory_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

template <index_t D>
RegularCurvatureProblem<D> folded_layers(index_t nb_nodes_per_axis, double amplitude) {
    RegularCurvatureProblem<D> problem;
    std::size_t nb_nodes = 1;
    for (index_t a = 0; a < D; ++a) {
        problem.nb_cells[a] = nb_nodes_per_axis - 1;
        problem.cell_lengths[a] = BOX / (nb_nodes_per_axis - 1);
        nb_nodes *= nb_nodes_per_axis;
    }
    const std::size_t nb_points = static_cast<std::size_t>(DATA_FRACTION * nb_nodes);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> along(0.0, BOX);
    problem.data_points.reserve(nb_points);
    for (std::size_t p = 0; p < nb_points; ++p) {
        const double z0 = HORIZONS[p % HORIZONS.size()];
        Point<D> position;
        for (index_t a = 0; a + 1 < D; ++a)
            position.set_value(a, along(random));
        position.set_value(
            D - 1, z0 + amplitude * std::sin(2 * M_PI * position.value(0) / FOLD_LENGTH));
        problem.data_points.push_back({position, z0, 1.0});
    }
    return problem;
}

// cpu_seconds: processor time of the process so far, all threads, user and
// system: on a machine shared with other jobs it tells the work done where
// the wall-clock time also counts the waiting.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void print(const Case& c, const char* start, const CurvatureSolveReport& report,
           double cpu) {
    std::printf(
        "%-8s %-13s time %8.3f s (setup %7.3f, iterations %7.3f, cpu %8.3f)  cycles %3u  "
        "levels %u  residual %.2e  peak %7.1f MiB  misfit rms %.3e  unknowns %u  "
        "smoothing %.3g, layering %.3g (search %.3f s, %u trials)\n",
        c.name.c_str(), start, report.setup_seconds + report.iteration_seconds,
        report.setup_seconds, report.iteration_seconds, cpu, report.nb_iterations,
        report.nb_levels, report.relative_residual, peak_memory_kib() / 1024.0,
        report.data_misfit_rms, report.nb_unknowns, report.smoothing, report.layering,
        report.smoothing_search_seconds, report.nb_smoothing_trials);
    std::fflush(stdout);
}

template <index_t D>
void run(const Case& c, const CurvatureSolverOptions& options) {
    auto problem = folded_layers<D>(c.nb_nodes_per_axis, FOLD_AMPLITUDE);
    double start = cpu_seconds();
    const CurvatureSolution cold = solve_regular_curvature_problem<D>(problem, options);
    print(c, "cold", cold.report, cpu_seconds() - start);
    start = cpu_seconds();
    const CurvatureSolution warm =
        solve_regular_curvature_problem<D>(problem, options, cold.values);
    print(c, "warm same", warm.report, cpu_seconds() - start);
    problem = folded_layers<D>(c.nb_nodes_per_axis, FOLD_AMPLITUDE * 1.02);
    start = cpu_seconds();
    const CurvatureSolution changed =
        solve_regular_curvature_problem<D>(problem, options, cold.values);
    print(c, "warm changed", changed.report, cpu_seconds() - start);
}

// faulted_layers: the 2D folded layers on a cut grid split by a vertical
// fault through the middle vertex column, the horizons thrown down by
// FAULT_THROW on its right side: the value nodes of that column are doubled.
CutCurvatureProblem faulted_layers(index_t nb_nodes_per_axis) {
    const RegularCurvatureProblem<2> layers =
        folded_layers<2>(nb_nodes_per_axis, FOLD_AMPLITUDE);
    CutCurvatureProblem problem;
    problem.nb_cells = layers.nb_cells;
    problem.cell_lengths = layers.cell_lengths;
    const index_t row = layers.nb_cells[0] + 1;
    const index_t fault = layers.nb_cells[0] / 2;
    for (index_t v = 0; v < row * row; ++v)
        problem.value_node_vertices.push_back(v);
    std::vector<index_t> right_node(row * row, NO_ID);
    for (index_t j = 0; j < row; ++j) {
        right_node[fault + row * j] =
            static_cast<index_t>(problem.value_node_vertices.size());
        problem.value_node_vertices.push_back(fault + row * j);
    }
    for (index_t j = 0; j + 1 < row; ++j) {
        for (index_t i = 0; i + 1 < row; ++i) {
            std::array<index_t, 4> nodes;
            for (index_t q = 0; q < 4; ++q) {
                const index_t v = (i + (q & 1)) + row * (j + (q >> 1));
                nodes[q] = i == fault ? (right_node[v] != NO_ID ? right_node[v] : v) : v;
            }
            problem.elements.push_back({{{i, j}}, nodes});
        }
    }
    const double h = layers.cell_lengths[0];
    for (const auto& point : layers.data_points) {
        const double x = point.position.value(0);
        const bool right = x >= fault * h;
        const double z = point.position.value(1) - (right ? FAULT_THROW : 0.0);
        if (z < 0)
            continue;
        const index_t i = std::min<index_t>(static_cast<index_t>(x / h), row - 2);
        const index_t j = std::min<index_t>(static_cast<index_t>(z / h), row - 2);
        problem.data_points.push_back(
            {Point<2>{{x, z}}, point.value, point.weight, i + (row - 1) * j});
    }
    return problem;
}

void run_cut(const Case& c, const CurvatureSolverOptions& options) {
    const CutCurvatureProblem problem = faulted_layers(c.nb_nodes_per_axis);
    double start = cpu_seconds();
    const CurvatureSolution cold = solve_cut_curvature_problem(problem, options);
    print(c, "cold", cold.report, cpu_seconds() - start);
    start = cpu_seconds();
    const CurvatureSolution warm =
        solve_cut_curvature_problem(problem, options, cold.values);
    print(c, "warm same", warm.report, cpu_seconds() - start);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Case> all{{"2d-1000", 2, 1000},  {"3d-64", 3, 64},
                                {"3d-100", 3, 100},    {"3d-128", 3, 128},
                                {"cut-1000", 0, 1000}, {"2d-3000", 2, 3000},
                                {"3d-215", 3, 215}};
    std::vector<Case> selected;
    CurvatureSolverOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--quick") {
            selected.push_back(all[0]);
            selected.push_back(all[1]);
        } else if (argument == "--case" && has_value) {
            const std::string name = argv[++i];
            for (const Case& c : all) {
                if (c.name == name)
                    selected.push_back(c);
            }
        } else if (argument == "--threads" && has_value) {
            options.nb_threads = static_cast<index_t>(std::atoi(argv[++i]));
        } else if (argument == "--degree" && has_value) {
            options.multigrid.smoothing_degree =
                static_cast<index_t>(std::atoi(argv[++i]));
        } else if (argument == "--range" && has_value) {
            options.multigrid.smoothing_range = std::atof(argv[++i]);
        } else if (argument == "--smoothing" && has_value) {
            options.smoothing = std::atof(argv[++i]);
        } else if (argument == "--coarsest" && has_value) {
            options.coarsest_nb_nodes = static_cast<std::size_t>(std::atol(argv[++i]));
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--quick] [--case NAME]... [--threads N] [--degree K] "
                "[--range R] [--smoothing S] [--coarsest NODES]\ncases:",
                argv[0]);
            for (const Case& c : all)
                std::fprintf(stderr, " %s", c.name.c_str());
            std::fprintf(stderr, "\n");
            return 2;
        }
    }
    if (selected.empty())
        selected = all;
    int status = 0;
    for (const Case& c : selected) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                if (c.dimension == 0) {
                    run_cut(c, options);
                } else if (c.dimension == 2) {
                    run<2>(c, options);
                } else {
                    run<3>(c, options);
                }
            } catch (const std::exception& error) {
                std::printf("%-8s failed: %s\n", c.name.c_str(), error.what());
                std::_Exit(1);
            }
            std::_Exit(0);
        }
        int child_status = 0;
        waitpid(child, &child_status, 0);
        if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0)
            status = 1;
    }
    return status;
}
