#include <gtest/gtest.h>

#include "platform/geometry/orientation.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {
namespace {

TEST(GridConversion, OneCellGivesItsCornersInOrderAndTwoCounterClockwiseTriangles) {
    LightRegularGrid<2> grid{Point<2>{{10, 20}}, {1, 1}, {2.0, 0.5}};
    auto field = grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("field", 0.0);
    field->set_value(3, 9.0);

    const auto surface = convert_grid_into_triangulated_surface(grid);
    ASSERT_EQ(surface->nb_vertices(), 4u);
    ASSERT_EQ(surface->nb_polygons(), 2u);
    for (local_index_t q = 0; q < 4; ++q) {
        EXPECT_EQ(surface->point(q),
                  grid.grid_point(grid.cell_vertex_indices({0, 0}, q)));
    }
    for (index_t t = 0; t < 2; ++t) {
        const auto triangle = surface->triangle(t);
        EXPECT_EQ(
            orientation_2d(triangle.vertex(0), triangle.vertex(1), triangle.vertex(2)),
            Side::positive);
    }
    EXPECT_TRUE(surface->edges().edge_from_vertices({0, 1}).has_value());
    EXPECT_TRUE(surface->edges().edge_from_vertices({2, 3}).has_value());
    EXPECT_EQ(
        surface->vertex_attribute_manager().find_attribute<double>("field")->value(3),
        9.0);
}

TEST(GridConversion, CellsGiveSixPositiveConformingTetrahedra) {
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {2, 2, 1}, {1.0, 1.0, 3.0}};
    grid.grid_vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, double>("depth", 2.0);
    const auto solid = convert_grid_into_tetrahedral_solid(grid);
    ASSERT_EQ(solid->nb_vertices(), grid.nb_grid_vertices());
    ASSERT_EQ(solid->nb_polyhedra(), 24u);
    index_t nb_border_facets = 0;
    for (index_t t = 0; t < solid->nb_polyhedra(); ++t) {
        const auto tetrahedron = solid->tetrahedron(t);
        const auto& v = tetrahedron.vertices();
        EXPECT_EQ(orientation_3d(v[0], v[1], v[2], v[3]), Side::positive) << t;
        for (local_index_t f = 0; f < 4; ++f) {
            nb_border_facets += solid->polyhedron_adjacent({t, f}).has_value() ? 0 : 1;
        }
    }
    // Conforming pieces leave only the box's outer faces on the border: two
    // triangles per cell face on the border of the 2 x 2 x 1 box: 4 below,
    // 4 above and 2 on each of the four sides.
    EXPECT_EQ(nb_border_facets, 2u * (4 + 4 + 2 + 2 + 2 + 2));
    EXPECT_EQ(solid->vertex_attribute_manager().find_attribute<double>("depth")->value(5),
              2.0);
}

}  // namespace
}  // namespace lithra
