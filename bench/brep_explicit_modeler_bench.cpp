// brep_explicit_modeler_bench: a two-block box model rebuilt with a wavy
// sheet crossing both blocks and the surface between them.
//
//   build/bench/brep_explicit_modeler_bench [face cells] [sheet cells]
//                                           [background tetrahedra cap]
//
// The model is the box 1000 x 1000 x 500 cut at half height, each face a
// grid of `face cells` squares per side (default 40, about 35,000 model
// triangles); the sheet is a grid of `sheet cells` squares per side
// (default 100: 20,000 triangles) over a larger square, waving across the
// middle surface. Prints the time and peak memory of build(), the size of
// the result, the volume error and what the block meshes hold that doubles
// cannot use (flat or inverted tetrahedra, coincident vertices).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_figures.h"
#include "bench/block_meshes_check.h"
#include "platform/explicit/brep_explicit_modeler.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/brep_builder.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace {

using namespace lithra;

std::unique_ptr<TriangulatedSurface<3>> wavy_sheet(index_t cells) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    const double min = -100;
    const double step = 1200.0 / cells;
    for (index_t j = 0; j <= cells; ++j) {
        for (index_t i = 0; i <= cells; ++i) {
            const double x = min + i * step;
            const double y = min + j * step;
            const double z = 250 + 60 * std::sin(x / 150) * std::cos(y / 200);
            builder->create_point(Point<3>{{x, y, z}});
        }
    }
    const auto vertex = [&](index_t i, index_t j) { return j * (cells + 1) + i; };
    for (index_t j = 0; j < cells; ++j) {
        for (index_t i = 0; i < cells; ++i) {
            builder->create_triangle(
                {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)});
            builder->create_triangle(
                {vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
        }
    }
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    const index_t face_cells = argc > 1 ? std::atoi(argv[1]) : 40;
    const index_t sheet_cells = argc > 2 ? std::atoi(argv[2]) : 100;
    const index_t cap = argc > 3 ? std::atoi(argv[3]) : 0;

    BRep model;
    {
        BRepBuilder builder{model};
        detail::build_layered_box(builder, {{1000, 1000, 500}},
                                  {{face_cells, face_cells, face_cells / 4}}, false);
    }
    index_t nb_model_triangles = 0;
    for (const auto& surface : model.surfaces())
        nb_model_triangles += surface.mesh().nb_polygons();
    const auto sheet = wavy_sheet(sheet_cells);

    BRepExplicitModeler modeler{model.bounding_box()};
    if (cap > 0)
        modeler.set_maximum_nb_tetrahedra(cap);
    modeler.add_brep(model);
    modeler.add_triangulated_surface(*sheet);
    const auto start = std::chrono::steady_clock::now();
    auto [brep, mappings] = modeler.build();
    const double seconds = bench::seconds_since(start);
    const double peak = bench::peak_mebibytes();

    const auto check = bench::check_block_meshes(brep);
    const double box_volume = 1000.0 * 1000.0 * 500.0;
    std::printf(
        "build: %u model + %u sheet triangles -> %u blocks, %u surfaces, %u lines, "
        "%u corners, %u tetrahedra: %.3f s, 1 iteration, peak %.0f MiB\n",
        nb_model_triangles, sheet->nb_polygons(), brep.nb_blocks(), brep.nb_surfaces(),
        brep.nb_lines(), brep.nb_corners(), check.nb_tetrahedra, seconds, peak);
    std::printf(
        "accuracy: volume error %.2e relative; in doubles %u flat, %u inverted "
        "tetrahedra, %u coincident vertices (split copies included)\n",
        std::abs(check.volume - box_volume) / box_volume, check.nb_flat, check.nb_inverted,
        check.nb_coincident);
    return 0;
}
