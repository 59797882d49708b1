// claudius_bench: the real horizon picks (data/claudius) made into an
// implicit structural model of the survey box: time, peak memory and
// accuracy (the data misfit over all picks, and the error on 10 % of them
// held out of a second model).
//
//   build/bench/claudius_bench [nodes x] [nodes y] [nodes z]    # default 100 145 71
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "bench/bench_figures.h"
#include "demo/claudius.h"
#include "implicitation/core/implicit_implicitation_library.h"

int main(int argc, char** argv) {
    using namespace lithra;
    std::array<index_t, 3> nodes{100, 145, 71};
    for (int axis = 0; axis < 3 && axis + 1 < argc; ++axis)
        nodes[axis] = static_cast<index_t>(std::atoi(argv[axis + 1]));
    ImplicitImplicitationLibrary::initialize();
    const auto data = demo::load_claudius();
    std::vector<index_t> all(data.picks.size());
    std::iota(all.begin(), all.end(), 0u);

    auto start = std::chrono::steady_clock::now();
    const auto model = demo::build_claudius_model(data, nodes);
    const double total = bench::seconds_since(start);
    const double misfit = demo::rms_misfit(model, data, all);
    std::printf("all %zu picks, block %ux%ux%u nodes: build %.2f s (with set-up %.2f s), "
                "peak %.0f MiB, misfit RMS %.3f (solver: %u unknowns, smoothing %.3g)\n",
                data.picks.size(), nodes[0], nodes[1], nodes[2], model.build_seconds,
                total, bench::peak_mebibytes(), misfit, model.nb_solver_unknowns,
                model.smoothing);

    const auto split = demo::split_picks(data.picks.size(), 0.1, 2024);
    start = std::chrono::steady_clock::now();
    const auto held = demo::build_claudius_model(data, nodes, split[0]);
    const double held_total = bench::seconds_since(start);
    std::printf("90 %% of the picks: build %.2f s (with set-up %.2f s), peak %.0f MiB, "
                "misfit RMS %.3f, error on the %zu held-out picks RMS %.3f (smoothing %.3g)\n",
                held.build_seconds, held_total, bench::peak_mebibytes(),
                demo::rms_misfit(held, data, split[0]), split[1].size(),
                demo::rms_misfit(held, data, split[1]), held.smoothing);
    return 0;
}
