// cross_section_impliciter_bench: the faulted section with three faults
// built end to end on fine cut grids: the first build, then the same work
// surface by surface (grid set-up, solve, vertex assignment), then a second
// build after a thickness change.
//
//   build/bench/cross_section_impliciter_bench [data spacing in metres] [horizons]
//                                              [1: with fault C (default), 0: without]
//
// Defaults: 1.55 m and 16 horizons, about 20,000 data points and 1,000,000
// cells over the three surfaces (the cell size follows the data spacing).
// One line per build: seconds and peak resident memory; one per surface.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_figures.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/cross_section_surface_impliciter.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/numerics/cut_grid_fdm_curvature_minimization.h"
#include "platform/numerics/detail/curvature_solver.h"
#include "tests/scenarios/faulted_section_impliciter.h"

int main(int argc, char** argv) {
    using namespace lithra;
    const double spacing = argc > 1 ? std::atof(argv[1]) : 1.55;
    const int nb_horizons = argc > 2 ? std::atoi(argv[2]) : 16;
    ImplicitImplicitationLibrary::initialize();
    auto start = std::chrono::steady_clock::now();
    const bool with_fault_c = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const scenarios::FaultedSection scenario(spacing, nb_horizons, with_fault_c);
    auto prepared = scenarios::prepare_faulted_section_impliciter(scenario, 20);
    std::size_t nb_points = 0;
    for (const auto& side : scenario.data_points) {
        for (const auto& horizon : side)
            nb_points += horizon.size();
    }
    std::printf("set-up (model, mesh, data): %.3f s, %d horizons, %zu data points\n",
                bench::seconds_since(start), scenario.nb_horizons, nb_points);

    start = std::chrono::steady_clock::now();
    const auto first = prepared.impliciter.build();
    std::printf("first build:  %.3f s (cut grids built, cold solve), peak %.0f MiB\n",
                bench::seconds_since(start), bench::peak_mebibytes());

    const auto& stack = prepared.impliciter.horizons_stack();
    prepared.impliciter.set_stratigraphic_unit_thickness(
        stack.stratigraphic_unit(prepared.units[0]), 1.25 * scenario.unit_thickness());
    start = std::chrono::steady_clock::now();
    const auto second = prepared.impliciter.build();
    std::printf("second build: %.3f s (after a thickness change), peak %.0f MiB\n",
                bench::seconds_since(start), bench::peak_mebibytes());

    // The first build's work again, step by step and surface by surface, to
    // see where the time goes.
    const auto& section = first.cross_section();
    index_t nb_cells = 0;
    for (const auto& surface : section.surfaces()) {
        detail::CrossSectionSurfaceImpliciter worker(section, surface);
        const int side = scenario.surface_group(surface.mesh().polygon_barycenter(0));
        for (int k = 0; k < scenario.nb_horizons; ++k) {
            auto points = PointSet<2>::create();
            auto builder = PointSetBuilder<2>::create(*points);
            for (const auto& point : scenario.data_points[side][k])
                builder->create_point(point);
            const uuid id = prepared.horizons[k];
            worker.data().add_data_pointset(id, *points, 1.0);
            worker.data().set_data_value(id, scenario.isovalue(k));
        }
        start = std::chrono::steady_clock::now();
        worker.initialize_cut_grid();
        const double setup = bench::seconds_since(start);
        start = std::chrono::steady_clock::now();
        CutGridFDMCurvatureMinimization<2> solver(worker.grid(), worker.data());
        solver.compute_scalar_function(ImplicitCrossSection::implicit_attribute_name);
        const double solve = bench::seconds_since(start);
        start = std::chrono::steady_clock::now();
        worker.assign_mesh_vertex_values();
        const double assignment = bench::seconds_since(start);
        nb_cells += worker.grid().nb_cells();
        const auto& report = solver.last_report();
        std::printf(
            "surface %s: %u cells (%u cut), grid set-up %.3f s, solve %.3f s (levels "
            "%.3f s, %u iterations %.3f s, residual %.1e), vertex assignment %.3f s "
            "for %u vertices\n",
            surface.id().string().substr(0, 8).c_str(), worker.grid().nb_cells(),
            worker.grid().nb_cut_cells(), setup, solve, report.setup_seconds,
            report.nb_iterations, report.iteration_seconds, report.relative_residual,
            assignment, surface.mesh().nb_vertices());
    }
    std::printf("%u cells in all, peak %.0f MiB\n", nb_cells, bench::peak_mebibytes());
    return 0;
}
