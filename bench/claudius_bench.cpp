// claudius_bench: the real horizon picks (data/claudius) made into an
// implicit structural model of the survey box: time, peak memory and
// accuracy (the data misfit over all picks, and the error on 10 % of them
// held out of a second model).
//
//   build/bench/claudius_bench [nodes x] [nodes y] [nodes z]    # default 100 145 71
//   build/bench/claudius_bench --orientation-weight 0          # without the normals
//   build/bench/claudius_bench --held-out-only                 # the second model only
//
// The 25 orientation rows enter every model with the demo's default weight
// (demo::DEFAULT_ORIENTATION_WEIGHT) unless --orientation-weight gives another.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

#include "bench/bench_figures.h"
#include "demo/claudius.h"
#include "implicitation/core/implicit_implicitation_library.h"

int main(int argc, char** argv) {
    using namespace lithra;
    std::array<index_t, 3> nodes{100, 145, 71};
    double orientation_weight = demo::DEFAULT_ORIENTATION_WEIGHT;
    bool held_out_only = false;
    int axis = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--held-out-only") {
            held_out_only = true;
        } else if (argument == "--orientation-weight" && i + 1 < argc) {
            orientation_weight = std::atof(argv[++i]);
        } else if (axis < 3 && std::atoi(argv[i]) > 1) {
            nodes[axis++] = static_cast<index_t>(std::atoi(argv[i]));
        } else {
            std::fprintf(stderr,
                         "usage: %s [nodes x] [nodes y] [nodes z] [--orientation-weight W] "
                         "[--held-out-only]\n",
                         argv[0]);
            return 2;
        }
    }
    ImplicitImplicitationLibrary::initialize();
    const auto data = demo::load_claudius();
    std::vector<index_t> all(data.picks.size());
    std::iota(all.begin(), all.end(), 0u);
    std::printf("%zu orientation rows, weight %g each\n", data.orientations.size(),
                orientation_weight);

    auto start = std::chrono::steady_clock::now();
    if (!held_out_only) {
        const auto model = demo::build_claudius_model(data, nodes, {}, orientation_weight);
        const double total = bench::seconds_since(start);
        const double misfit = demo::rms_misfit(model, data, all);
        std::printf("all %zu picks, block %ux%ux%u nodes: build %.2f s (with set-up %.2f s), "
                    "peak %.0f MiB, misfit RMS %.3f (solver: %u unknowns, smoothing %.3g), "
                    "angle to the normals RMS %.1f degrees\n",
                    data.picks.size(), nodes[0], nodes[1], nodes[2], model.build_seconds,
                    total, bench::peak_mebibytes(), misfit, model.nb_solver_unknowns,
                    model.smoothing, demo::orientation_angle_rms(model, data));
    }

    const auto split = demo::split_picks(data.picks.size(), 0.1, 2024);
    start = std::chrono::steady_clock::now();
    const auto held = demo::build_claudius_model(data, nodes, split[0], orientation_weight);
    const double held_total = bench::seconds_since(start);
    std::printf("90 %% of the picks: build %.2f s (with set-up %.2f s), peak %.0f MiB, "
                "misfit RMS %.3f, error on the %zu held-out picks RMS %.3f (smoothing %.3g), "
                "angle to the normals RMS %.1f degrees\n",
                held.build_seconds, held_total, bench::peak_mebibytes(),
                demo::rms_misfit(held, data, split[0]), split[1].size(),
                demo::rms_misfit(held, data, split[1]), held.smoothing,
                demo::orientation_angle_rms(held, data));
    return 0;
}
