// structural_model_impliciter_bench: a two-block layered box (1000 x 1000 x
// 500 m, cut at half height) made implicit end to end, then the pieces of
// one block solve timed apart.
//
//   build/bench/structural_model_impliciter_bench [data spacing in metres, default 20]
//                                                 [block mesh cells per side, default 20]
//
// Three dipping planar horizons are sampled every `spacing` metres; the block
// grids get cells of about that size. Prints one line per build (seconds,
// largest deviation from the planar field at the block mesh vertices), then
// for one block the seconds of the grid solve with its tetrahedral solid and
// of the whole block model, and the peak resident memory (VmHWM).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_figures.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/structural_model_block_impliciter.h"
#include "implicitation/impliciters/structural_model_impliciter.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/model/block_bounding_box.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace {

using namespace lithra;

// Each horizon is the plane z = depth + 0.05 x + 0.02 y. Their elevations span 300–370, 200–270
// and 100–170 across the box, so horizon 0 is the highest.
constexpr double depths[3] = {300, 200, 100};

// This is the reference field that the builds should reproduce. It is 0 on the plane at 300, -1 on
// the one at 200 and -2 on the one at 100. For example, (0, 0, 200) gives (200 - 300) / 100 = -1.
double layered_field(const Point<3>& p) {
    return (p.value(2) - 0.05 * p.value(0) - 0.02 * p.value(1) - 300) / 100;
}

// Samples a spacing-metre grid over x and y in [0, 1000] and keeps the points whose z lies in
// [z_min, z_max]. Both bounds are inclusive, so a point exactly at z_max of one call and z_min of
// the next is kept by both.
std::unique_ptr<PointSet<3>> horizon_points(double depth, double spacing, double z_min,
                                            double z_max) {
    auto points = PointSet<3>::create();
    auto builder = PointSetBuilder<3>::create(*points);
    for (double x = 0; x <= 1000; x += spacing) {
        for (double y = 0; y <= 1000; y += spacing) {
            const double z = depth + 0.05 * x + 0.02 * y;
            if (z >= z_min && z <= z_max)
                builder->create_point(Point<3>{{x, y, z}});
        }
    }
    return points;
}

// Takes the largest absolute gap, over every vertex of every block, between the built field (read
// from the attribute named implicit_attribute_name) and layered_field at that vertex.
double largest_deviation(const ImplicitStructuralModel& model) {
    double deviation = 0;
    for (const auto& block : model.blocks()) {
        const auto& mesh = block.mesh();
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            deviation = std::max(
                deviation, std::abs(field->value(v) - layered_field(mesh.point(v))));
        }
    }
    return deviation;
}

}  // namespace

int main(int argc, char** argv) {
    const double spacing = argc > 1 ? std::atof(argv[1]) : 20.0;
    const index_t cells = argc > 2 ? static_cast<index_t>(std::atoi(argv[2])) : 20;
    ImplicitImplicitationLibrary::initialize();

    StructuralModel model;
    StructuralModelBuilder model_builder{model};
    // The box is 1000 x 1000 x 500 with cells, cells and cells / 4 + 1 cells per axis; the default
    // 20 gives 20 x 20 x 6. The returned ids name the lower and upper blocks.
    const auto ids = detail::build_layered_box(model_builder, {{1000, 1000, 500}},
                                               {{cells, cells, cells / 4 + 1}}, true);
    // Taken before the model is moved into the impliciter, after which only
    // impliciter.structural_model() reaches it.
    const BoundingBox<3> lower_box = block_bounding_box(model, model.block(ids.lower));
    std::printf("block meshes: %u tetrahedra each\n",
                model.block(ids.lower).mesh().nb_polyhedra());

    StructuralModelImpliciter impliciter{std::move(model)};
    auto stack = impliciter.horizons_stack_builder();
    uuid horizons[3];
    for (auto& horizon : horizons)
        horizon = stack.add_horizon();
    // Unit u lies under horizons[u] and above horizons[u + 1], so the stack runs from the plane at
    // 300 down to the one at 100.
    for (int u = 0; u < 2; ++u) {
        const uuid unit = stack.add_stratigraphic_unit();
        stack.set_horizon_above(horizons[u], unit);
        stack.set_horizon_under(horizons[u + 1], unit);
    }
    index_t nb_points = 0;
    for (int h = 0; h < 3; ++h) {
        const auto& horizon = impliciter.horizons_stack().horizon(horizons[h]);
        const auto& working = impliciter.structural_model();
        // The blocks meet at z = 250. The plane at 100 (100–170) therefore gives no upper points,
        // the one at 300 gives no lower points, and only the plane at 200 (200–270) is split
        // between the blocks.
        const auto lower = horizon_points(depths[h], spacing, 0, 250);
        const auto upper = horizon_points(depths[h], spacing, 250, 500);
        nb_points += lower->nb_vertices() + upper->nb_vertices();
        impliciter.add_horizon_data_pointset_in_block(working.block(ids.lower), horizon,
                                                      *lower, 1.0);
        impliciter.add_horizon_data_pointset_in_block(working.block(ids.upper), horizon,
                                                      *upper, 1.0);
    }
    std::printf("data points: %u\n", nb_points);
    // The same impliciter is built twice, and each build reports its own time and deviation.
    for (int build = 1; build <= 2; ++build) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = impliciter.build();
        std::printf("build %d: %.3f s, largest deviation %.3g\n", build,
                    bench::seconds_since(start), largest_deviation(result));
    }

    // A standalone block impliciter on the lower block's box only. It does not read the
    // impliciter's model, so its data and horizon values are given again below.
    detail::StructuralModelBlockImpliciter block{lower_box};
    for (int h = 0; h < 3; ++h) {
        const auto& horizon = impliciter.horizons_stack().horizon(horizons[h]);
        // The temporary point set lives until the end of this statement, which covers the call.
        block.add_horizon_data_pointset(horizon,
                                        *horizon_points(depths[h], spacing, 0, 250), 1.0);
        // The values 0, -1 and -2 match what layered_field gives on the planes at 300, 200 and
        // 100.
        block.set_horizon_implicit_value(horizon, -h);
    }
    auto start = std::chrono::steady_clock::now();
    // The grid solve and solid are timed apart from the full block model that follows.
    const auto solid = block.build_block_mesh();
    std::printf("lower block grid solve + solid: %.3f s, %u tetrahedra\n",
                bench::seconds_since(start), solid->nb_polyhedra());
    start = std::chrono::steady_clock::now();
    const auto block_model = block.build_implicit_model(impliciter.horizons_stack());
    std::printf("lower block model (preconditioned solve + brep): %.3f s\n",
                bench::seconds_since(start));
    // Peak over the whole run: both builds and the standalone block.
    std::printf("peak memory: %.1f MiB\n", bench::peak_mebibytes());
    return 0;
}
