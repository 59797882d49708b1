#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/tetrahedron_locator.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace detail {
namespace {

std::vector<Tetrahedron> tetrahedra_of(const SolidMesh<3>& mesh) {
    std::vector<Tetrahedron> tetrahedra;
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        const auto v = mesh.polyhedron_vertices(t);
        tetrahedra.emplace_back(mesh.point(v[0]), mesh.point(v[1]), mesh.point(v[2]),
                                mesh.point(v[3]));
    }
    return tetrahedra;
}

void expect_same_hits(const TetrahedronLocator& located, const TetrahedronLocator& reference,
                      const Point<3>& point) {
    const auto hits = located.containing_tetrahedra(point);
    const auto expected = reference.containing_tetrahedra(point);
    ASSERT_EQ(hits.size(), expected.size()) << point.value(0) << " " << point.value(1)
                                            << " " << point.value(2);
    for (std::size_t h = 0; h < hits.size(); ++h) {
        EXPECT_EQ(hits[h].tetrahedron, expected[h].tetrahedron);
        EXPECT_EQ(hits[h].position, expected[h].position);
    }
}

// A grid image is located on its grid lines; the hits must be those of the
// tree over the same tetrahedra, on vertices, edges, facets, cell faces,
// the border, outside and for points no comparison holds for.
TEST(TetrahedronLocator, GridImageGivesTheHitsOfTheBoxTree) {
    LightRegularGrid<3> grid{Point<3>{{-1, 0.5, 2}}, {3, 2, 2}, {0.1, 0.7, 1.3}};
    const auto solid = convert_grid_into_tetrahedral_solid(grid);
    const TetrahedronLocator located{*solid};
    const TetrahedronLocator reference{tetrahedra_of(*solid)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x0 = -1, x1 = -1 + 0.1, y1 = 0.5 + 0.7, z1 = 2 + 1.3, z2 = 2 + 2 * 1.3;
    const std::vector<Point<3>> points{
        grid.point(0),
        grid.point(grid.vertex_index({1, 1, 1})),
        grid.point(grid.nb_grid_vertices() - 1),
        Point<3>{{(x0 + x1) / 2, 0.5, 2}},            // on a grid edge
        Point<3>{{(x0 + x1) / 2, (0.5 + y1) / 2, 2}},  // on the bottom face
        Point<3>{{x1, (0.5 + y1) / 2, z1 / 2 + 1}},    // on an inner cell face
        Point<3>{{x0 + 0.03, 0.5 + 0.2, 2 + 0.9}},    // inside a cell
        Point<3>{{x0 + 0.05, 0.5 + 0.35, 2 + 0.65}},  // on the cell diagonal
        Point<3>{{x1, y1, z1}},                        // vertex of eight cells
        Point<3>{{x0 - 1e-9, 0.8, 2.5}},               // just outside
        Point<3>{{0, 0.8, z2 + 1}},                    // far outside
    };
    for (const auto& point : points)
        expect_same_hits(located, reference, point);
    // The box test holds no NaN out: the exact predicate refuses it.
    for (const auto& point : {Point<3>{{nan, 0.8, 2.5}}, Point<3>{{nan, nan, nan}}}) {
        EXPECT_THROW(located.containing_tetrahedra(point), QuarzelException);
        EXPECT_THROW(reference.containing_tetrahedra(point), QuarzelException);
    }
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v)
        expect_same_hits(located, reference, grid.point(v));
}

// A mesh that only looks like a grid image (a moved point, renumbered
// tetrahedra) is located through the tree and still finds its own tetrahedra.
TEST(TetrahedronLocator, NearGridImagesAreLocatedByTheirOwnTetrahedra) {
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {2, 2, 2}, {1, 1, 1}};
    const auto moved = convert_grid_into_tetrahedral_solid(grid);
    TetrahedralSolidBuilder<3>::create(*moved)->set_point(13, Point<3>{{1.2, 1, 1}});
    const auto solid = convert_grid_into_tetrahedral_solid(grid);
    auto swapped = TetrahedralSolid<3>::create();
    {
        auto builder = TetrahedralSolidBuilder<3>::create(*swapped);
        for (index_t v = 0; v < solid->nb_vertices(); ++v)
            builder->create_point(solid->point(v));
        for (index_t t = solid->nb_polyhedra(); t-- > 0;) {
            const auto v = solid->polyhedron_vertices(t);
            builder->create_tetrahedron({v[0], v[1], v[2], v[3]});
        }
    }
    for (const auto* mesh : {moved.get(), swapped.get()}) {
        const TetrahedronLocator located{*mesh};
        const TetrahedronLocator reference{tetrahedra_of(*mesh)};
        for (const auto& point : {Point<3>{{1.1, 1, 1}}, Point<3>{{0.3, 0.2, 0.1}},
                                  Point<3>{{1.5, 1.5, 0.5}}}) {
            expect_same_hits(located, reference, point);
            EXPECT_FALSE(located.containing_tetrahedra(point).empty());
        }
    }
}

}  // namespace
}  // namespace detail
}  // namespace lithra
