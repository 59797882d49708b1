/*
 * Tests the mesh checker on hand-built solids and on background test meshes. solid_of builds a
 * solid from points and tetrahedra. A table of cases drives each counter, with one defect per
 * case. Further tests cover exact orientation against the rounded volume, the dihedral angles of a
 * box solid, and tag areas, distances and painted volume after a surface is inserted and a block
 * painted.
 */
#include "platform/background/detail/tetrahedral_mesh_check.h"

#include <gtest/gtest.h>

#include "platform/background/background_solid_inserter.h"
#include "platform/background/background_solid_painter.h"
#include "platform/background/detail/background_test_meshes.h"

namespace lithra {
namespace detail {
namespace {

// Creates every point, including ones no tetrahedron uses, so coincident vertices can be tested.
std::unique_ptr<TetrahedralSolid<3>> solid_of(const std::vector<Point<3>>& points,
                                              const std::vector<std::array<index_t, 4>>& tets) {
    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    for (const auto& point : points)
        builder->create_point(point);
    builder->create_tetrahedra(tets);
    return solid;
}

TEST(TetrahedralMeshCheck, CountsWhatIsUnusableInDoubles) {
    // Two tetrahedra on either side of the triangle 0 1 2, then variants.
    const Point<3> o{{0, 0, 0}}, x{{1, 0, 0}}, y{{0, 1, 0}};
    const Point<3> up{{0.2, 0.2, 1}}, down{{0.2, 0.2, -1}};
    const Point<3> xy_middle{{0.5, 0.5, 0}};
    struct Case {
        const char* name;
        std::vector<Point<3>> points;
        std::vector<std::array<index_t, 4>> tets;
        index_t flat, inverted, coincident, nonconforming, border;
    };
    const std::vector<Case> cases{
        {"valid pair", {o, x, y, up, down}, {{{0, 1, 2, 3}}, {{0, 2, 1, 4}}}, 0, 0, 0, 0, 6},
        {"inverted", {o, x, y, up, down}, {{{0, 1, 2, 3}}, {{0, 1, 2, 4}}}, 0, 1, 0, 1, 6},
        {"flat", {o, x, y, xy_middle}, {{{0, 1, 2, 3}}}, 1, 0, 0, 0, 4},
        {"coincident", {o, x, y, up, up}, {{{0, 1, 2, 3}}}, 0, 0, 1, 0, 4},
        {"facet in three",
         {o, x, y, up, down, Point<3>{{0.3, 0.3, 2}}},
         {{{0, 1, 2, 3}}, {{0, 2, 1, 4}}, {{0, 1, 2, 5}}},
         0,
         0,
         0,
         1,
         9},
    };
    for (const auto& c : cases) {
        const auto check = check_tetrahedral_mesh(*solid_of(c.points, c.tets));
        EXPECT_EQ(check.nb_flat, c.flat) << c.name;
        EXPECT_EQ(check.nb_inverted, c.inverted) << c.name;
        EXPECT_EQ(check.nb_coincident_vertices, c.coincident) << c.name;
        EXPECT_EQ(check.nb_nonconforming_facets, c.nonconforming) << c.name;
        EXPECT_EQ(check.nb_border_facets, c.border) << c.name;
        // Only the valid pair has no problems.
        EXPECT_EQ(check.problems().empty(), std::string(c.name) == "valid pair") << c.name;
    }
}

TEST(TetrahedralMeshCheck, OrientationIsExactOnTheDoubles) {
    // The fourth point lies just off the plane of the first three, on the
    // positive side, where the volume computed in doubles is negative.
    const auto solid =
        solid_of({Point<3>{{0.1, 0.2, 0.3}}, Point<3>{{1.7, 0.9, 2.3}},
                  Point<3>{{0.4, 2.1, 1.1}},
                  Point<3>{{0.9493638222554704, 1.4485645741809168, 1.5724249804066246}}},
                 {{{0, 1, 2, 3}}});
    const auto check = check_tetrahedral_mesh(*solid);
    // The rounded volume is negative while the exact orientation is positive, so nb_inverted
    // follows CGAL and not volume.
    EXPECT_LT(check.volume, 0);
    EXPECT_EQ(check.nb_flat, 0u);
    EXPECT_EQ(check.nb_inverted, 0u);
}

TEST(TetrahedralMeshCheck, AnglesOfTheUnitCubeTetrahedra) {
    // The background solid orients the tetrahedra positively.
    const BackgroundSolid background{test::box_solid(2)};
    const auto check = check_tetrahedral_mesh(background.solid());
    EXPECT_EQ(check.problems(), "");
    EXPECT_DOUBLE_EQ(check.volume, 8);
    // The six tetrahedra around a cube's diagonal have 45, 60 and 90 degree
    // dihedral angles.
    EXPECT_NEAR(check.smallest_dihedral_degrees, 45, 1e-9);
    // No tetrahedron has an angle under 5 degrees, so the share is exactly zero.
    EXPECT_EQ(check.share_below_5_degrees, 0);
    EXPECT_EQ(check.nb_border_facets, 6u * 8u);
}

TEST(SurfaceTagCheck, AreasDistancesAndPaintedVolume) {
    BackgroundSolid background{test::box_solid(2)};
    // A quad partly outside the box, and a closed box shell.
    const auto quad = test::box_quad(2, 0.75, {{-1, 0.25}}, {{1.5, 1.5}});
    BackgroundSolidInserter{background}.insert_surface(*quad);
    const auto check = check_surface_tags(background, *quad);
    EXPECT_EQ(check.nb_zero_area_facets, 0u);
    EXPECT_NEAR(check.expected_area, 1.5 * 1.25, 1e-12);
    EXPECT_NEAR(check.tagged_area, check.expected_area, 1e-12);
    EXPECT_LT(check.largest_area_gap, 1e-12);
    // The tagged facets are expected to lie exactly on the quad.
    EXPECT_EQ(check.largest_distance, 0);
    const auto shell = test::sphere(Point<3>{{1, 1, 1}}, 0.6, 6, 4);
    BackgroundSolidInserter{background}.insert_surface(*shell);
    // A default-constructed uuid serves as the block id.
    const uuid block;
    BackgroundSolidPainter{background}.paint_volume(block, {shell->id()}, {});
    // The tetrahedra painted inside the shell are expected to fill the volume the shell encloses.
    EXPECT_NEAR(painted_volume(background, block), enclosed_volume(*shell), 1e-12);
    // Guards against both volumes being trivially zero.
    EXPECT_GT(enclosed_volume(*shell), 0.3);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
