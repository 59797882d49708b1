/*
 * Tests the grid-to-mesh conversions. In 2D it checks vertex order, triangle orientation, edges
 * and attribute copying on one cell. In 3D it checks positive tetrahedra and a conforming border
 * count on a small block. It also checks that the bulk, keyed construction gives exactly the mesh
 * that creating the tetrahedra one at a time gives, and that a conflicting facet key is refused.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace {

TEST(GridConversion, OneCellGivesItsCornersInOrderAndTwoCounterClockwiseTriangles) {
    // One cell 2 by 0.5 with its corner at (10, 20) gives 4 vertices and 2 triangles.
    LightRegularGrid<2> grid{Point<2>{{10, 20}}, {1, 1}, {2.0, 0.5}};
    auto field = grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("field", 0.0);
    // Vertex 3 is grid vertex (1, 1), the corner at (12, 20.5). Only that vertex gets the value
    // 9.0, so reading it back checks that attributes follow the numbering.
    field->set_value(3, 9.0);

    const auto surface = convert_grid_into_triangulated_surface(grid);
    ASSERT_EQ(surface->nb_vertices(), 4u);
    ASSERT_EQ(surface->nb_polygons(), 2u);
    // Mesh vertex q must sit on local corner q of the only cell.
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
    // These are the bottom and top sides of the cell. Their corners are joined directly, not
    // through the diagonal.
    EXPECT_TRUE(surface->edges().edge_from_vertices({0, 1}).has_value());
    EXPECT_TRUE(surface->edges().edge_from_vertices({2, 3}).has_value());
    EXPECT_EQ(
        surface->vertex_attribute_manager().find_attribute<double>("field")->value(3),
        9.0);
}

TEST(GridConversion, CellsGiveSixPositiveConformingTetrahedra) {
    // A 2 x 2 x 1 block has 4 cells, giving 24 tetrahedra and 3 x 3 x 2 = 18 vertices.
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {2, 2, 1}, {1.0, 1.0, 3.0}};
    // Only the default value 2.0 is stored. Reading it at vertex 5 checks that the attribute was
    // carried onto the solid at all.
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
            // A facet without a neighbour is on the border. A mismatch between cells would leave
            // inner facets unpaired and raise the count above 32.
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

// The grid image is built in bulk from facet and edge names; it must be the
// very mesh that creating its tetrahedra one by one gives: same facet and
// edge numbering and vertex order, same stored polyhedron per facet and
// vertex, same adjacencies, and working lookups by vertices.
TEST(GridConversion, BulkImageEqualsTetrahedraCreatedOneByOne) {
    // A 3 x 2 x 2 grid with unequal lengths gives 72 tetrahedra. It has inner facets and edges
    // along every axis.
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {3, 2, 2}, {1.0, 2.0, 0.5}};
    const auto bulk = convert_grid_into_tetrahedral_solid(grid);
    auto single = TetrahedralSolid<3>::create();
    {
        auto builder = TetrahedralSolidBuilder<3>::create(*single);
        // The reference mesh gets the same points and then the bulk mesh's tetrahedra in the same
        // order. Any difference must then come from the keyed construction.
        for (index_t v = 0; v < grid.nb_grid_vertices(); ++v)
            builder->create_point(grid.point(v));
        for (index_t t = 0; t < bulk->nb_polyhedra(); ++t) {
            const auto vertices = bulk->polyhedron_vertices(t);
            builder->create_tetrahedron(
                {vertices[0], vertices[1], vertices[2], vertices[3]});
        }
        builder->compute_polyhedron_adjacencies();
    }
    ASSERT_EQ(bulk->nb_polyhedra(), single->nb_polyhedra());
    ASSERT_EQ(bulk->facets().nb_facets(), single->facets().nb_facets());
    ASSERT_EQ(bulk->edges().nb_edges(), single->edges().nb_edges());
    for (index_t f = 0; f < bulk->facets().nb_facets(); ++f) {
        const auto& vertices = bulk->facets().facet_vertices(f);
        EXPECT_EQ(vertices, single->facets().facet_vertices(f)) << f;
        // The keyed build must also register its facets for lookup by vertices, not only number
        // them.
        EXPECT_EQ(bulk->facets().facet_from_vertices(vertices), f);
        EXPECT_EQ(bulk->polyhedron_facet_from_vertices(vertices),
                  single->polyhedron_facet_from_vertices(vertices));
    }
    for (index_t e = 0; e < bulk->edges().nb_edges(); ++e) {
        const auto& vertices = bulk->edges().edge_vertices(e);
        EXPECT_EQ(vertices, single->edges().edge_vertices(e)) << e;
        // The vertices are given reversed, so the lookup must work regardless of vertex order.
        EXPECT_EQ(bulk->edges().edge_from_vertices({vertices[1], vertices[0]}), e);
    }
    for (index_t t = 0; t < bulk->nb_polyhedra(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            EXPECT_EQ(bulk->polyhedron_facet({t, f}), single->polyhedron_facet({t, f}));
            EXPECT_EQ(bulk->polyhedron_adjacent({t, f}),
                      single->polyhedron_adjacent({t, f}));
        }
    }
    for (index_t v = 0; v < bulk->nb_vertices(); ++v) {
        EXPECT_EQ(bulk->polyhedron_around_vertex(v), single->polyhedron_around_vertex(v));
    }
    // A facet key shared by two different facets is refused, the mesh intact.
    auto other = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*other);
    builder->create_vertices(5);
    const std::vector<std::array<index_t, 4>> tetrahedra{{0, 1, 2, 3}, {1, 2, 3, 4}};
    // Tetrahedra 0 and 1 both use key 0, for facets with different vertex sets. The builder must
    // detect the clash.
    const std::vector<index_t> facet_keys{0, 1, 2, 3, 0, 5, 6, 7};
    std::vector<index_t> edge_keys(12);
    for (index_t e = 0; e < 12; ++e)
        edge_keys[e] = e;
    EXPECT_THROW(builder->create_keyed_tetrahedra(tetrahedra, facet_keys, edge_keys, 8, 12),
                 QuarzelException);
    // The refusal leaves no partial tetrahedra behind.
    EXPECT_EQ(other->nb_polyhedra(), 0u);
}

}  // namespace
}  // namespace lithra
