// stratigraphic_model_inserter_bench: a surface drawn in the stratigraphic
// space of the faulted two-block box (tests/scenarios/faulted_box_model.h),
// selected and converted by the model inserter.
//
//   build/bench/stratigraphic_model_inserter_bench [cells along x per block]
//       [cells along z] [squares per side of the drawn surface]
//
// Defaults: 20 and 25 cells (40 along y), so the two block meshes hold
// 240,000 tetrahedra, and a drawn surface of 100 x 100 squares (20,000
// triangles). Cell sizes should divide the box exactly in doubles (500 / x,
// 1000 / 2x, 400 / z), so that block meshes and faces share their points.
// The selection writes xyz_surface_to_insert_*.qz_tsf3d in the working
// directory. Prints the time of the model's construction (implicitation
// included, for scale), of the inserter's construction (the background mesh
// of stratigraphic space), of one selection, of insert_and_build, and the
// peak memory; and, as accuracy, the largest gap between the implicit value
// read back at a converted vertex and the drawn stratigraphic coordinate,
// with the number of converted vertices found in no block (0 expected).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/bench_figures.h"
#include "bench/block_meshes_check.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "insertion/implicit_insertion_library.h"
#include "insertion/model/stratigraphic_model_inserter.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "tests/scenarios/faulted_box_model.h"

namespace {

using namespace lithra;

// cpu_seconds: processor time of the whole process (both threads), which a
// busy machine inflates less than wall-clock time.
double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::unique_ptr<TriangulatedSurface<3>> flat_grid(index_t squares, double w) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    const double min = -100;
    const double step = 1200.0 / squares;
    for (index_t j = 0; j <= squares; ++j) {
        for (index_t i = 0; i <= squares; ++i)
            builder->create_point(Point<3>{{min + i * step, min + j * step, w}});
    }
    const auto vertex = [&](index_t i, index_t j) { return j * (squares + 1) + i; };
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t j = 0; j < squares; ++j) {
        for (index_t i = 0; i < squares; ++i) {
            triangles.push_back({{vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)}});
            triangles.push_back({{vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)}});
        }
    }
    builder->create_triangles(triangles);
    builder->compute_polygon_adjacencies();
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    const index_t cells_x = argc > 1 ? static_cast<index_t>(std::atoi(argv[1])) : 20;
    const index_t cells_z = argc > 2 ? static_cast<index_t>(std::atoi(argv[2])) : 25;
    const index_t squares = argc > 3 ? static_cast<index_t>(std::atoi(argv[3])) : 100;
    ImplicitImplicitationLibrary::initialize();
    ImplicitInsertionLibrary::initialize();

    auto start = std::chrono::steady_clock::now();
    const scenarios::FaultedBox box;
    const auto built = scenarios::build_faulted_box_model(box, {{cells_x, 2 * cells_x, cells_z}});
    index_t nb_tetrahedra = 0;
    for (const auto& block : built.model.blocks())
        nb_tetrahedra += block.mesh().nb_polyhedra();
    std::printf("model (implicitation included): %u tetrahedra, %.3f s\n", nb_tetrahedra,
                bench::seconds_since(start));
    std::fflush(stdout);

    start = std::chrono::steady_clock::now();
    double cpu = cpu_seconds();
    StratigraphicModelInserter inserter{built.model};
    std::printf("inserter construction: %.3f s (cpu %.3f s), peak so far %.1f MiB\n",
                bench::seconds_since(start), cpu_seconds() - cpu, bench::peak_mebibytes());
    std::fflush(stdout);

    const double w = -150;
    const auto surface = flat_grid(squares, w);
    start = std::chrono::steady_clock::now();
    cpu = cpu_seconds();
    inserter.select_stratigraphic_surface_to_insert(*surface);
    std::printf("selection of %u triangles: %.3f s (cpu %.3f s), %u converted parts\n",
                surface->nb_polygons(), bench::seconds_since(start), cpu_seconds() - cpu,
                inserter.nb_xyz_surfaces());

    double largest_gap = 0;
    index_t nb_vertices = 0;
    index_t nb_outside = 0;
    for (index_t s = 0; s < inserter.nb_xyz_surfaces(); ++s) {
        const auto& part = inserter.xyz_surface(s);
        for (index_t v = 0; v < part.nb_vertices(); ++v) {
            double gap = INFINITY;
            for (const auto& block : built.model.blocks()) {
                if (const auto value = built.model.implicit_value(block, part.point(v)))
                    gap = std::min(gap, std::abs(*value - w));
            }
            if (std::isinf(gap)) {
                ++nb_outside;
            } else {
                largest_gap = std::max(largest_gap, gap);
            }
            ++nb_vertices;
        }
    }
    std::printf("accuracy: largest |implicit value - w| over %u converted vertices: %.3g "
                "(unit thickness %.0f); %u vertices outside every block\n",
                nb_vertices, largest_gap, box.unit_thickness, nb_outside);
    std::fflush(stdout);

    start = std::chrono::steady_clock::now();
    cpu = cpu_seconds();
    const auto rebuilt = inserter.insert_and_build();
    std::printf("insert_and_build: %.3f s (cpu %.3f s), %u blocks, %u surfaces\n",
                bench::seconds_since(start), cpu_seconds() - cpu,
                std::get<0>(rebuilt).nb_blocks(),
                std::get<0>(rebuilt).nb_surfaces());
    std::printf("peak memory: %.1f MiB\n", bench::peak_mebibytes());

    // What a user reads of the rebuilt model is its meshes in doubles.
    const auto check = bench::check_block_meshes(std::get<0>(rebuilt));
    std::printf("rebuilt block meshes in doubles: %u tetrahedra, %u flat, %u inverted, "
                "%u coincident vertices\n",
                check.nb_tetrahedra, check.nb_flat, check.nb_inverted, check.nb_coincident);
    return 0;
}
