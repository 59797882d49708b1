// background_solid_bench: exact insertion of crossing closed surfaces into a
// tetrahedral box, then painting of the volumes they enclose. Prints the time
// of each insertion (and per triangle), the tetrahedra count, the painting
// time and the peak resident memory (VmHWM), then what the solid is worth as
// read in doubles: flat, inverted and coincident counts, dihedral angles, and
// how far the painted volumes are from the volumes the spheres enclose.
//
// The platform solid's update after an insertion runs alongside the next
// one: the time of an insertion is its exact insertion, and the last update
// runs alongside the painting and is counted in its line.
//
//   build/bench/background_solid_bench [triangles_per_surface] [cubes_per_side]
//   [nb_surfaces]
//
// The box is meshed by build_solid with unit cells. Defaults: 5,000
// triangles per surface, 26 cubes per side (105,456
// tetrahedra, 6 per cube), 6 surfaces. The surfaces are spheres that cross one
// another; run with twice the triangles to see how the time grows.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "platform/background/background_solid_inserter.h"
#include "platform/background/background_solid_painter.h"
#include "platform/background/detail/tetrahedral_mesh_check.h"
#include "platform/explicit/build_solid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace {

using namespace lithra;

// box: the cube [0, n]^3 meshed by the box mesher with unit cells, six
// tetrahedra each.
std::unique_ptr<TetrahedralSolid<3>> box(index_t n) {
    BoundingBox<3> bounds;
    bounds.add_point(Point<3>{{0, 0, 0}});
    bounds.add_point(Point<3>{{1.0 * n, 1.0 * n, 1.0 * n}});
    return build_solid(bounds, Metric<3>{bounds, 1.0});
}

// sphere: a closed latitude-longitude sphere of about nb_triangles triangles.
std::unique_ptr<TriangulatedSurface<3>> sphere(const Point<3>& centre, double radius,
                                               index_t nb_triangles) {
    const auto nb_around =
        static_cast<index_t>(std::max(3.0, std::round(std::sqrt(nb_triangles / 2.0))));
    const index_t nb_rings = std::max<index_t>(2, nb_triangles / (2 * nb_around) + 1);
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    const double pi = std::acos(-1.0);
    auto at = [&](double theta, double phi) {
        return Point<3>{{centre.value(0) + radius * std::sin(theta) * std::cos(phi),
                         centre.value(1) + radius * std::sin(theta) * std::sin(phi),
                         centre.value(2) + radius * std::cos(theta)}};
    };
    const index_t north = builder->create_point(at(0, 0));
    for (index_t r = 1; r < nb_rings; ++r)
        for (index_t a = 0; a < nb_around; ++a)
            builder->create_point(
                at(pi * r / nb_rings, 2 * pi * (a + 0.5 * r) / nb_around));
    const index_t south = builder->create_point(at(pi, 0));
    auto ring = [&](index_t r, index_t a) {
        return 1 + (r - 1) * nb_around + a % nb_around;
    };
    for (index_t a = 0; a < nb_around; ++a) {
        builder->create_triangle({{north, ring(1, a), ring(1, a + 1)}});
        builder->create_triangle(
            {{south, ring(nb_rings - 1, a + 1), ring(nb_rings - 1, a)}});
    }
    for (index_t r = 1; r + 1 < nb_rings; ++r)
        for (index_t a = 0; a < nb_around; ++a) {
            builder->create_triangle({{ring(r, a), ring(r + 1, a), ring(r + 1, a + 1)}});
            builder->create_triangle({{ring(r, a), ring(r + 1, a + 1), ring(r, a + 1)}});
        }
    builder->compute_polygon_adjacencies();
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    const index_t nb_triangles =
        argc > 1 ? static_cast<index_t>(std::atoi(argv[1])) : 5000;
    const index_t side = argc > 2 ? static_cast<index_t>(std::atoi(argv[2])) : 26;
    const std::size_t nb_surfaces =
        argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 6;
    const auto start = std::chrono::steady_clock::now();
    detail::BackgroundSolid background{box(side)};
    std::printf("box: %u tetrahedra, %.3f s\n", background.solid().nb_polyhedra(),
                bench::seconds_since(start));
    const double s = side;
    const std::array<Point<3>, 6> centres{{Point<3>{{0.35 * s, 0.4 * s, 0.45 * s}},
                                           Point<3>{{0.62 * s, 0.41 * s, 0.52 * s}},
                                           Point<3>{{0.48 * s, 0.63 * s, 0.4 * s}},
                                           Point<3>{{0.5 * s, 0.47 * s, 0.66 * s}},
                                           Point<3>{{0.38 * s, 0.6 * s, 0.61 * s}},
                                           Point<3>{{0.6 * s, 0.58 * s, 0.37 * s}}}};
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> surfaces;
    detail::BackgroundSolidInserter inserter{background};
    const auto insertions = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < std::min(nb_surfaces, centres.size()); ++k) {
        const Point<3>& centre = centres[k];
        surfaces.push_back(sphere(centre, 0.27 * s, nb_triangles));
        const auto insertion = std::chrono::steady_clock::now();
        inserter.insert_surface(*surfaces.back());
        const double elapsed = bench::seconds_since(insertion);
        std::printf("insertion of %u triangles: %.3f s (%.0f us per triangle)\n",
                    surfaces.back()->nb_polygons(), elapsed,
                    1e6 * elapsed / std::max<index_t>(1, surfaces.back()->nb_polygons()));
        std::fflush(stdout);
    }
    std::printf("all insertions: %.3f s\n", bench::seconds_since(insertions));
    const auto painting = std::chrono::steady_clock::now();
    detail::BackgroundSolidPainter painter{background};
    std::vector<uuid> blocks(surfaces.size());
    for (std::size_t k = 0; k < surfaces.size(); ++k)
        painter.paint_volume(blocks[k], {surfaces[k]->id()}, {});
    // The solid's update after the last insertion runs during the painting.
    std::printf("painting of %zu volumes, solid up to date: %.3f s\n", surfaces.size(),
                bench::seconds_since(painting));
    const double total = bench::seconds_since(start);
    std::printf("total: %.3f s, %u tetrahedra, %u vertices, peak %.0f MiB\n", total,
                background.solid().nb_polyhedra(), background.solid().nb_vertices(),
                bench::peak_mebibytes());
    std::fflush(stdout);

    // Quality as read in doubles, after the figures above.
    const auto checking = std::chrono::steady_clock::now();
    const auto check = detail::check_tetrahedral_mesh(background.solid());
    double largest_volume_error = 0;
    for (std::size_t k = 0; k < surfaces.size(); ++k) {
        const double expected = detail::enclosed_volume(*surfaces[k]);
        largest_volume_error =
            std::max(largest_volume_error,
                     std::abs(detail::painted_volume(background, blocks[k]) - expected) /
                         expected);
    }
    std::printf(
        "in doubles: %u flat, %u inverted, %u coincident vertices, %u nonconforming "
        "facets; smallest dihedral angle %.3g degrees, %.2f %% of tetrahedra under 1 "
        "degree, %.2f %% under 5; painted volumes within %.2g relative (check %.3f s)\n",
        check.nb_flat, check.nb_inverted, check.nb_coincident_vertices,
        check.nb_nonconforming_facets, check.smallest_dihedral_degrees,
        100 * check.share_below_1_degree, 100 * check.share_below_5_degrees,
        largest_volume_error, bench::seconds_since(checking));
    return 0;
}
