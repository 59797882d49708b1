#include "platform/mesh/iso_surface.h"

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace {

constexpr char FIELD[] = "field";

// The solid of a 3 x 2 x 2 grid of unit cubes carrying f = z.
std::unique_ptr<TetrahedralSolid<3>> layered_solid() {
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {3, 2, 2}, {1.0, 1.0, 1.0}};
    auto field = grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>(FIELD, 0.0);
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v)
        field->set_value(v, grid.point(v).value(2));
    return convert_grid_into_tetrahedral_solid(grid);
}

// A level of a linear field is a plane: through grid vertices, between them,
// and on the solid's bottom and top faces (where tetrahedra lie on one side
// only). The surface covers the whole section once, at the right height,
// faces up, and has no repeated point.
TEST(IsoSurface, LevelsOfALinearFieldArePlanesFacingUp) {
    const auto solid = layered_solid();
    for (const double level : {0.0, 0.5, 1.0, 1.25, 2.0}) {
        SCOPED_TRACE(level);
        const auto surface = extract_iso_surface(*solid, FIELD, level);
        ASSERT_GT(surface->nb_polygons(), 0u);
        double area = 0;
        for (index_t t = 0; t < surface->nb_polygons(); ++t) {
            area += surface->polygon_area(t);
            const auto triangle = surface->triangle(t);
            EXPECT_EQ(point_side_to_triangle(Point<3>{{0, 0, 10}}, triangle),
                      Side::positive);
        }
        EXPECT_DOUBLE_EQ(area, 6.0);
        std::set<std::tuple<double, double, double>> seen;
        for (index_t v = 0; v < surface->nb_vertices(); ++v) {
            const auto& p = surface->point(v);
            EXPECT_EQ(p.value(2), level);
            EXPECT_TRUE(seen.emplace(p.value(0), p.value(1), p.value(2)).second);
        }
    }
    EXPECT_EQ(extract_iso_surface(*solid, FIELD, 2.5)->nb_polygons(), 0u);
}

// One tetrahedron, every way its vertices can sit against the value: above
// (+), below (-) or on it (0). Triangles face the vertices above.
TEST(IsoSurface, EveryCaseOfOneTetrahedron) {
    struct Case {
        std::array<double, 4> values;
        index_t triangles;
    };
    const Case cases[] = {
        {{1, -1, -1, -1}, 1}, {{-1, 1, -1, -1}, 1}, {{1, 1, -1, -1}, 2},
        {{1, -1, 1, -1}, 2},  {{0, 1, -1, -1}, 1},  {{0, 0, 1, -1}, 1},
        {{0, 0, 1, 1}, 0},    {{0, 1, 1, 1}, 0},    {{0, 0, 0, 1}, 1},
        {{0, 0, 0, -1}, 1},   {{0, 0, 0, 0}, 0},    {{2, 3, 4, 5}, 0},
    };
    const Point<3> corners[] = {Point<3>{{0, 0, 0}}, Point<3>{{1, 0, 0}},
                                Point<3>{{0, 1, 0}}, Point<3>{{0, 0, 1}}};
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.values));
        auto solid = TetrahedralSolid<3>::create();
        {
            auto builder = TetrahedralSolidBuilder<3>::create(*solid);
            for (const auto& corner : corners)
                builder->create_point(corner);
            builder->create_tetrahedron({0, 1, 2, 3});
        }
        auto field = solid->vertex_attribute_manager()
                         .find_or_create_attribute<VariableAttribute, double>(FIELD, 0.0);
        for (index_t v = 0; v < 4; ++v)
            field->set_value(v, test.values[v]);
        const auto surface = extract_iso_surface(*solid, FIELD, 0.0);
        ASSERT_EQ(surface->nb_polygons(), test.triangles);
        for (index_t t = 0; t < surface->nb_polygons(); ++t) {
            for (index_t v = 0; v < 4; ++v) {
                if (test.values[v] != 0) {
                    EXPECT_EQ(point_side_to_triangle(corners[v], surface->triangle(t)),
                              test.values[v] > 0 ? Side::positive : Side::negative);
                }
            }
        }
    }
}

TEST(IsoSurface, MissingOrNonFiniteFieldThrows) {
    auto solid = layered_solid();
    EXPECT_THROW(extract_iso_surface(*solid, "absent", 0.0), QuarzelException);
    auto field = solid->vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>(FIELD, 0.0);
    field->set_value(3, std::nan(""));
    EXPECT_THROW(extract_iso_surface(*solid, FIELD, 0.0), QuarzelException);
}

}  // namespace
}  // namespace lithra
