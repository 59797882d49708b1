#include "platform/background/background_solid_inserter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <random>

#include <absl/container/flat_hash_set.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "platform/background/detail/background_test_meshes.h"
#include "platform/background/detail/exact_tetrahedra.h"
#include "platform/background/detail/tetrahedral_mesh_check.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

using test::box_quad;
using test::box_solid;
using test::quad_surface;

// insert_and_check inserts the surface and checks the whole background
// solid exactly: orientation, conformity, volume, tags inside their
// triangles, macro information in step with the kernel.
void insert_and_check(BackgroundSolid& background,
                      const TriangulatedSurface<3>& surface) {
    BackgroundSolidInserter{background}.insert_surface(surface);
    ASSERT_EQ(background.validity_problems(), "");
}

// box_kernel: the exact kernel alone, holding the tetrahedra of box_solid(n).
ExactTetrahedra box_kernel(index_t n) {
    const auto box = box_solid(n);
    std::vector<Point<3>> points;
    std::vector<std::array<index_t, 4>> tets;
    for (index_t v = 0; v < box->nb_vertices(); ++v)
        points.push_back(box->point(v));
    for (index_t t = 0; t < box->nb_polyhedra(); ++t) {
        tets.push_back(
            {{box->polyhedron_vertex({t, 0}), box->polyhedron_vertex({t, 1}),
              box->polyhedron_vertex({t, 2}), box->polyhedron_vertex({t, 3})}});
    }
    ExactTetrahedra mesh;
    mesh.initialize(points, tets);
    return mesh;
}

// insert_into inserts the surface into the kernel directly.
void insert_into(ExactTetrahedra& mesh, const TriangulatedSurface<3>& surface) {
    std::vector<Point<3>> corners;
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t v = 0; v < surface.nb_vertices(); ++v)
        corners.push_back(surface.point(v));
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        const auto vertices = surface.polygon_vertices(t);
        triangles.push_back({{vertices[0], vertices[1], vertices[2]}});
    }
    mesh.insert_surface(surface.id(), corners, triangles);
}

void expect_covered(const BackgroundSolid& background,
                    const TriangulatedSurface<3>& surface, double fraction = 1.0) {
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        EXPECT_DOUBLE_EQ(background.covered_fraction(surface.id(), t), fraction)
            << "triangle " << t;
    }
}

bool has_vertex(const BackgroundSolid& background, const Point<3>& point) {
    for (index_t v = 0; v < background.solid().nb_vertices(); ++v) {
        if (background.solid().point(v) == point)
            return true;
    }
    return false;
}

// Length of the solid edges lying on both surfaces (their endpoints satisfy
// both predicates).
template <typename OnFirst, typename OnSecond>
double edge_length_on(const TetrahedralSolid<3>& solid, const OnFirst& first,
                      const OnSecond& second) {
    double length = 0;
    for (index_t e = 0; e < solid.edges().nb_edges(); ++e) {
        const auto& v = solid.edges().edge_vertices(e);
        const Point<3>& a = solid.point(v[0]);
        const Point<3>& b = solid.point(v[1]);
        if (first(a) && first(b) && second(a) && second(b)) {
            length += std::sqrt(Vector<3>{a, b}.length2());
        }
    }
    return length;
}

// random_fans: twenty fans of three triangles around random centres in
// [0.2, 1.8]^3, partly outside the box [0, 2]^3 when near its border.
std::vector<std::unique_ptr<TriangulatedSurface<3>>> random_fans() {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> centre(0.2, 1.8), offset(-0.7, 0.7);
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> surfaces;
    for (int s = 0; s < 20; ++s) {
        const Point<3> c{{centre(random), centre(random), centre(random)}};
        std::vector<Point<3>> points{c};
        for (int k = 0; k < 3; ++k) {
            points.push_back(c +
                             Point<3>{{offset(random), offset(random), offset(random)}});
        }
        surfaces.push_back(
            test::surface(points, {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 1}}}));
    }
    return surfaces;
}

// decimal_plane_patch: a 6 by 6 grid of quads on the plane
// z = 1.9 - 0.3 x - 0.7 y, its points computed in doubles: neighbouring
// triangles are nearly, not exactly, coplanar.
std::vector<std::unique_ptr<TriangulatedSurface<3>>> decimal_plane_patch() {
    const index_t n = 6;
    std::vector<Point<3>> points;
    for (index_t j = 0; j <= n; ++j) {
        for (index_t i = 0; i <= n; ++i) {
            const double x = 0.13 + 1.74 * i / n;
            const double y = 0.11 + 1.77 * j / n;
            points.push_back(Point<3>{{x, y, 1.9 - 0.3 * x - 0.7 * y}});
        }
    }
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t j = 0; j < n; ++j) {
        for (index_t i = 0; i < n; ++i) {
            const index_t a = j * (n + 1) + i;
            triangles.push_back({{a, a + 1, a + n + 2}});
            triangles.push_back({{a, a + n + 2, a + n + 1}});
        }
    }
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> surfaces;
    surfaces.push_back(test::surface(points, triangles));
    return surfaces;
}

// expect_valid_in_doubles checks the solid as everyone reads it, in
// doubles: no flat or inverted tetrahedron, no two vertices at one position,
// the box's volume, and each surface covered by tagged facets lying on it.
void expect_valid_in_doubles(
    const BackgroundSolid& background,
    const std::vector<std::unique_ptr<TriangulatedSurface<3>>>& surfaces) {
    const auto check = check_tetrahedral_mesh(background.solid());
    EXPECT_EQ(check.problems(), "");
    EXPECT_NEAR(check.volume, 8, 1e-12);
    const double diagonal = std::sqrt(12.0);
    for (const auto& surface : surfaces) {
        const auto tags = check_surface_tags(background, *surface);
        EXPECT_EQ(tags.nb_zero_area_facets, 0u);
        EXPECT_LE(tags.largest_distance, 1e-9 * diagonal);
        EXPECT_LE(tags.largest_area_gap, 1e-9 * diagonal * diagonal);
    }
}

TEST(BackgroundSolidInserter, PlanesThroughVerticesAndAlongEdges) {
    BackgroundSolid background{box_solid(2)};
    ASSERT_EQ(background.validity_problems(), "");
    // z = 1 is made of mesh facets: nothing is cut, only tagged.
    const auto horizontal = box_quad(2, 1.0, {{0, 0}}, {{2, 2}});
    insert_and_check(background, *horizontal);
    expect_covered(background, *horizontal);
    EXPECT_EQ(background.solid().nb_vertices(), 27u);
    EXPECT_EQ(background.solid().nb_polyhedra(), 48u);
    // x = y holds the cube diagonals and the facets between them.
    const auto diagonal = quad_surface({Point<3>{{0, 0, 0}}, Point<3>{{2, 2, 0}},
                                        Point<3>{{2, 2, 2}}, Point<3>{{0, 0, 2}}});
    insert_and_check(background, *diagonal);
    expect_covered(background, *diagonal);
    expect_covered(background, *horizontal);
}

TEST(BackgroundSolidInserter, CrossingSurfacesMeetAlongEdgesAndAtAPoint) {
    BackgroundSolid background{box_solid(3)};
    const auto first = box_quad(0, 1.3, {{0, 0}}, {{3, 3}});
    const auto second = box_quad(1, 1.7, {{0, 0}}, {{3, 3}});
    const auto third = box_quad(2, 1.1, {{0, 0}}, {{3, 3}});
    for (const auto* surface : {first.get(), second.get(), third.get()}) {
        insert_and_check(background, *surface);
    }
    for (const auto* surface : {first.get(), second.get(), third.get()}) {
        expect_covered(background, *surface);
    }
    const auto& solid = background.solid();
    auto on_x = [](const Point<3>& p) { return p.value(0) == 1.3; };
    auto on_y = [](const Point<3>& p) { return p.value(1) == 1.7; };
    auto on_z = [](const Point<3>& p) { return p.value(2) == 1.1; };
    // Each intersection line crosses the box: its length of mesh edges is 3.
    EXPECT_DOUBLE_EQ(edge_length_on(solid, on_x, on_y), 3.0);
    EXPECT_DOUBLE_EQ(edge_length_on(solid, on_y, on_z), 3.0);
    EXPECT_DOUBLE_EQ(edge_length_on(solid, on_x, on_z), 3.0);
    EXPECT_TRUE(has_vertex(background, Point<3>{{1.3, 1.7, 1.1}}));
}

TEST(BackgroundSolidInserter, CoplanarOverlapCarriesBothTags) {
    BackgroundSolid background{box_solid(2)};
    const auto first = box_quad(2, 0.75, {{0.25, 0.25}}, {{1.5, 1.5}});
    const auto second =
        test::surface({Point<3>{{0.5, 0.125, 0.75}}, Point<3>{{1.75, 0.5, 0.75}},
                       Point<3>{{1.0, 1.875, 0.75}}},
                      {{{0, 1, 2}}});
    insert_and_check(background, *first);
    insert_and_check(background, *second);
    expect_covered(background, *first);
    expect_covered(background, *second);
    index_t nb_both = 0;
    const auto& solid = background.solid();
    std::vector<index_t> on_second;
    for (index_t f = 0; f < solid.facets().nb_facets(); ++f) {
        nb_both += background.is_facet_part_of_component_elements(f, first->id()) &&
                   background.is_facet_part_of_component_elements(f, second->id());
        if (background.is_facet_part_of_component_elements(f, second->id()))
            on_second.push_back(f);
    }
    EXPECT_GT(nb_both, 0u);
    EXPECT_EQ(background.facets_of_component(second->id()), on_second);
    EXPECT_THROW(
        background.macro_info().facet_component_polygons(solid.facets().nb_facets()),
        QuarzelException);
}

TEST(BackgroundSolidInserter, SurfaceSharingAnEdgeWithAnEarlierOne) {
    BackgroundSolid background{box_solid(2)};
    const Point<3> a{{0.3, 0.4, 0.9}}, b{{1.7, 0.6, 1.1}};
    const auto floor =
        quad_surface({a, b, Point<3>{{1.6, 1.8, 1.2}}, Point<3>{{0.2, 1.5, 0.8}}});
    const auto wall =
        quad_surface({b, a, Point<3>{{0.35, 0.3, 1.9}}, Point<3>{{1.65, 0.55, 1.8}}});
    insert_and_check(background, *floor);
    insert_and_check(background, *wall);
    expect_covered(background, *floor);
    expect_covered(background, *wall);
    // The shared edge is made of mesh edges, around which facets of both
    // surfaces are listed, and nothing else is.
    const auto& solid = background.solid();
    double length = 0;
    for (index_t e = 0; e < solid.edges().nb_edges(); ++e) {
        const auto& v = solid.edges().edge_vertices(e);
        absl::flat_hash_set<uuid> meshes;
        const auto around = background.edge_incident_component_facets(v);
        for (const auto& [facet, polygons] : around) {
            for (const auto& polygon : polygons)
                meshes.insert(polygon.mesh_id);
        }
        // The same facets and polygons, read from any polyhedron of the edge.
        const auto listed =
            background.component_facets_around_edge(v, solid.polyhedra_around_edge(v)[0]);
        ASSERT_EQ(listed.size(), around.size());
        for (const auto& entry : listed) {
            ASSERT_TRUE(around.contains(entry.facet));
            EXPECT_TRUE(std::equal(entry.polygons->begin(), entry.polygons->end(),
                                   around.at(entry.facet).begin(),
                                   around.at(entry.facet).end()));
            const auto facet_vertices = solid.facets().facet_vertices(entry.facet);
            for (const index_t vertex : facet_vertices) {
                const auto polyhedron = solid.polyhedron_vertices(entry.polyhedron);
                EXPECT_NE(std::find(polyhedron.begin(), polyhedron.end(), vertex),
                          polyhedron.end());
            }
        }
        if (meshes.contains(floor->id()) && meshes.contains(wall->id())) {
            length +=
                std::sqrt(Vector<3>{solid.point(v[0]), solid.point(v[1])}.length2());
        }
    }
    EXPECT_NEAR(length, std::sqrt(Vector<3>{a, b}.length2()), 1e-12);
}

TEST(BackgroundSolidInserter, SurfacePartlyOutsideIsClipped) {
    BackgroundSolid background{box_solid(3)};
    // Each triangle of this quad has area 12.5, of which 4.5 lies in the box.
    const auto plane = box_quad(2, 1.1, {{-1, -1}}, {{4, 4}});
    insert_and_check(background, *plane);
    expect_covered(background, *plane, 0.36);
    const auto outside = box_quad(2, 1.5, {{5, 5}}, {{6, 6}});
    const index_t nb_before = background.solid().nb_polyhedra();
    insert_and_check(background, *outside);
    EXPECT_EQ(background.solid().nb_polyhedra(), nb_before);
}

TEST(BackgroundSolidInserter, NeedlesAndSlivers) {
    BackgroundSolid background{box_solid(2)};
    const auto needle =
        test::surface({Point<3>{{0.1, 0.2, 0.3}}, Point<3>{{1.9, 1.7, 1.6}},
                       Point<3>{{1.9, 1.7 + 1e-9, 1.6}}},
                      {{{0, 1, 2}}});
    insert_and_check(background, *needle);
    expect_covered(background, *needle);
    const auto sliver =
        test::surface({Point<3>{{0.2, 0.1, 0.5}}, Point<3>{{1.8, 0.3, 0.5}},
                       Point<3>{{1.0, 0.2 + 1e-10, 0.5 + 1e-10}}},
                      {{{0, 1, 2}}});
    insert_and_check(background, *sliver);
    expect_covered(background, *sliver);
    // Collinear vertices cover nothing and are skipped.
    const auto flat = test::surface(
        {Point<3>{{0.1, 0.1, 0.1}}, Point<3>{{0.5, 0.5, 0.5}}, Point<3>{{0.9, 0.9, 0.9}}},
        {{{0, 1, 2}}});
    insert_and_check(background, *flat);
}

TEST(BackgroundSolidInserter, RandomSurfacesCrossingEachOther) {
    BackgroundSolid background{box_solid(2)};
    const auto surfaces = random_fans();
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        insert_and_check(background, *surfaces[s]);
        if (HasFatalFailure())
            FAIL() << "surface " << s;
    }
    expect_valid_in_doubles(background, surfaces);
}

TEST(BackgroundSolidInserter, FineSpheresInCoarseCellsCrossingEachOther) {
    // Many triangles per tetrahedron: cells are cut by several planes, faces
    // split along several edge lines, and neighbouring cells share fans.
    BackgroundSolid background{box_solid(2)};
    const auto first = test::sphere(Point<3>{{0.93, 1.02, 0.97}}, 0.71, 8, 5);
    const auto second = test::sphere(Point<3>{{1.21, 0.88, 1.07}}, 0.64, 7, 5);
    insert_and_check(background, *first);
    insert_and_check(background, *second);
    expect_covered(background, *first);
    expect_covered(background, *second);
}

TEST(BackgroundSolidInserter, SolidCatchesUpWithInsertionsMadeWithoutReadingIt) {
    // Each insertion's update of the solid runs while the next one is
    // inserted; reading the solid afterwards sees all of them.
    BackgroundSolid background{box_solid(2)};
    const std::array<std::unique_ptr<TriangulatedSurface<3>>, 3> spheres{
        {test::sphere(Point<3>{{0.93, 1.02, 0.97}}, 0.71, 8, 5),
         test::sphere(Point<3>{{1.21, 0.88, 1.07}}, 0.64, 7, 5),
         test::sphere(Point<3>{{1.05, 1.1, 0.9}}, 0.5, 6, 4)}};
    BackgroundSolidInserter inserter{background};
    for (const auto& sphere : spheres)
        inserter.insert_surface(*sphere);
    EXPECT_EQ(background.validity_problems(), "");
    for (const auto& sphere : spheres)
        expect_covered(background, *sphere);
}

TEST(BackgroundSolidInserter, FinePlanarPatchThenACrossingSphere) {
    // Neighbouring triangles in one plane share their edges' planes: what is
    // known of points on one must not be taken for points on their edge.
    BackgroundSolid background{box_solid(2)};
    std::vector<Point<3>> points;
    std::vector<std::array<index_t, 3>> triangles;
    const index_t n = 4;
    for (index_t i = 0; i <= n; ++i) {
        for (index_t j = 0; j <= n; ++j) {
            const double u = 0.1 + 1.8 * i / n, v = 0.15 + 1.7 * j / n;
            points.push_back(Point<3>{{u, v, 0.35 + 0.25 * u + 0.3 * v}});
        }
    }
    for (index_t i = 0; i < n; ++i) {
        for (index_t j = 0; j < n; ++j) {
            const index_t a = i * (n + 1) + j;
            triangles.push_back({{a, a + n + 1, a + n + 2}});
            triangles.push_back({{a, a + n + 2, a + 1}});
        }
    }
    const auto patch = test::surface(points, triangles);
    const auto ball = test::sphere(Point<3>{{1.05, 0.95, 1.1}}, 0.6, 7, 5);
    insert_and_check(background, *patch);
    insert_and_check(background, *ball);
    expect_covered(background, *patch);
    expect_covered(background, *ball);
}

// Blocks and deletions between insertions: the kernel keeps the convex cells
// of earlier insertions, so a block set on one tetrahedron of a cell, or a
// deletion, must not be lost or spread by the next cut.
TEST(BackgroundSolidInserter, BlocksAndDeletionsSurviveLaterInsertions) {
    auto insert = [](ExactTetrahedra& mesh, const TriangulatedSurface<3>& surface) {
        insert_into(mesh, surface);
    };
    auto volume = [](const ExactTetrahedra& mesh, index_t t) {
        const auto& v = mesh.tetrahedron(t);
        std::array<std::array<double, 3>, 3> e;
        for (int k = 0; k < 3; ++k) {
            for (local_index_t axis = 0; axis < 3; ++axis)
                e[k][axis] =
                    mesh.point(v[k + 1]).value(axis) - mesh.point(v[0]).value(axis);
        }
        return (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) /
               6.0;
    };
    const uuid marked;
    auto marked_volume = [&](const ExactTetrahedra& mesh) {
        double sum = 0;
        for (index_t t = 0; t < mesh.nb_tetrahedra(); ++t) {
            const auto& blocks = mesh.blocks(t);
            if (std::find(blocks.begin(), blocks.end(), marked) != blocks.end())
                sum += volume(mesh, t);
        }
        return sum;
    };
    const auto tilted =
        quad_surface({Point<3>{{-0.5, -0.5, 0.7}}, Point<3>{{2.5, -0.5, 0.9}},
                      Point<3>{{2.5, 2.5, 1.3}}, Point<3>{{-0.5, 2.5, 1.1}}});
    const auto crossing = box_quad(0, 1.1, {{-0.5, -0.5}}, {{2.5, 2.5}});
    const auto third = box_quad(2, 0.45, {{-0.5, -0.5}}, {{2.5, 2.5}});

    ExactTetrahedra mesh = box_kernel(2);
    insert(mesh, *tilted);
    // Every other tetrahedron marked: cells of several tetrahedra then hold
    // both kinds, and the cut must keep each piece's own blocks.
    double expected = 0;
    for (index_t t = 0; t < mesh.nb_tetrahedra(); t += 2) {
        mesh.set_blocks(t, {marked});
        expected += volume(mesh, t);
    }
    insert(mesh, *crossing);
    ASSERT_EQ(mesh.validity_problems(), "");
    EXPECT_NEAR(marked_volume(mesh), expected, 1e-12);

    // Deleting half of the tetrahedra, then cutting what is left.
    std::vector<bool> to_delete(mesh.nb_tetrahedra());
    for (index_t t = 0; t < mesh.nb_tetrahedra(); t += 2)
        to_delete[t] = true;
    mesh.delete_tetrahedra(to_delete);
    insert(mesh, *third);
    ASSERT_EQ(mesh.validity_problems(), "");
}

// Cells that no vertex of theirs can cone keep an inner vertex; planes
// through such vertices must hand them to a section face or a chord, never
// drop or duplicate them. Dyadic inputs keep many of them exact in doubles.
TEST(BackgroundSolidInserter, PlanesThroughInnerVerticesOfCells) {
    ExactTetrahedra mesh = box_kernel(2);
    auto insert = [&mesh](const TriangulatedSurface<3>& surface) {
        insert_into(mesh, surface);
        return mesh.validity_problems();
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sixteenths(2, 30);
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> surfaces;
    for (int s = 0; s < 12; ++s) {
        std::vector<Point<3>> corners;
        for (int k = 0; k < 4; ++k) {
            corners.push_back(
                Point<3>{{sixteenths(random) / 16.0, sixteenths(random) / 16.0,
                          sixteenths(random) / 16.0}});
        }
        surfaces.push_back(
            test::surface(corners, {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 1}}}));
        ASSERT_EQ(insert(*surfaces.back()), "");
    }
    int nb_planes = 0;
    for (index_t inner : mesh.inner_vertices()) {
        const Point<3> at = mesh.point(inner);
        for (local_index_t axis = 0; axis < 3 && nb_planes < 8; ++axis) {
            const double scaled = at.value(axis) * 1024;
            if (scaled != std::floor(scaled))
                continue;
            surfaces.push_back(
                box_quad(axis, at.value(axis), {{-0.5, -0.5}}, {{2.5, 2.5}}));
            ASSERT_EQ(insert(*surfaces.back()), "") << "plane through vertex " << inner;
            ++nb_planes;
        }
    }
    EXPECT_GT(nb_planes, 0);
}

// Nearly coplanar neighbours must not leave slabs that rounding flattens.
TEST(BackgroundSolidInserter, DecimalPlanePatchIsValidInDoubles) {
    BackgroundSolid background{box_solid(2)};
    const auto surfaces = decimal_plane_patch();
    for (const auto& surface : surfaces)
        insert_and_check(background, *surface);
    expect_valid_in_doubles(background, surfaces);
}

// Two planes with decimal coefficients cross the box and cut the facets
// lying in its cubes' diagonal planes x_i - x_j = -1, 0, 1 at points whose
// coordinates often sit in different binades (y in [1, 2), z in [0, 1) on
// y - z = 1): their nearest doubles would leave such points off the plane,
// and the tetrahedra between them and a point off it could flip. The
// doubles keep them on it.
TEST(BackgroundSolidInserter, PointsCutOnDiagonalFacetsStayOnTheirPlanesInDoubles) {
    ExactTetrahedra mesh = box_kernel(2);
    // Triangles reaching far beyond the box: no edge of theirs is inside.
    auto plane = [](double c, double a, double b, local_index_t axis) {
        std::vector<Point<3>> corners;
        for (const auto& [u, v] : {std::pair{-10.0, -10.0}, std::pair{30.0, -10.0},
                                   std::pair{-10.0, 30.0}}) {
            std::array<double, 3> p{};
            p[(axis + 1) % 3] = u;
            p[(axis + 2) % 3] = v;
            p[axis] = c + a * u + b * v;
            corners.push_back(Point<3>{p});
        }
        return test::surface(corners, {{{0, 1, 2}}});
    };
    insert_into(mesh, *plane(0.37, 0.29, 0.23, 2));
    insert_into(mesh, *plane(0.61, 0.17, -0.41, 0));
    ASSERT_EQ(mesh.validity_problems(), "");
    const auto& moved = mesh.moved_vertices();
    index_t nb_on_diagonals = 0;
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        if (std::find(moved.begin(), moved.end(), v) != moved.end())
            continue;
        const Point<3>& p = mesh.point(v);
        for (local_index_t i = 0; i < 3; ++i) {
            for (local_index_t j = i + 1; j < 3; ++j) {
                const double difference = p.value(i) - p.value(j);
                const double c = std::round(difference);
                // Closer than any cut point lies to a plane it is not on.
                if (std::abs(difference - c) > 1e-12)
                    continue;
                ++nb_on_diagonals;
                EXPECT_EQ(mpq_class(p.value(i)) - mpq_class(p.value(j)), mpq_class(c))
                    << "vertex " << v;
            }
        }
    }
    EXPECT_GT(nb_on_diagonals, 20u);
}

TEST(BackgroundSolidInserter, RejectsNonFinitePoints) {
    BackgroundSolid background{box_solid(1)};
    const auto bad = test::surface({Point<3>{{0.1, 0.1, 0.1}}, Point<3>{{0.9, 0.1, 0.1}},
                                    Point<3>{{0.5, std::nan(""), 0.5}}},
                                   {{{0, 1, 2}}});
    try {
        BackgroundSolidInserter{background}.insert_surface(*bad);
        ADD_FAILURE() << "no exception";
    } catch (const QuarzelException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "[BackgroundSolidInserter::insert_surface] Vertex 2 has a non-finite "
                  "coordinate.");
    }
    EXPECT_EQ(background.validity_problems(), "");
    EXPECT_EQ(background.solid().nb_polyhedra(), 6u);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
