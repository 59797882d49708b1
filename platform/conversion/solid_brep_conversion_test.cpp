/*
 * Checks the conversion on tetrahedral solids made from regular grids. A box must give one block
 * with the solid's numbering and attributes and one closed, outward surface. A row of cells with
 * its middle one removed must give two closed surfaces. enclosed_volume and is_closed judge a
 * surface from its triangles alone.
 */
#include <gtest/gtest.h>

#include "platform/conversion/solid_brep_conversion.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace {

// enclosed_volume: the volume a closed surface bounds, positive when its
// triangles face outward.
double enclosed_volume(const SurfaceMesh<3>& mesh) {
    // Sums the signed volumes a·(b×c)/6 of the tetrahedra joining the origin to each triangle,
    // which over a closed outward surface add up to the enclosed volume wherever the origin lies.
    double volume = 0;
    for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
        const auto v = mesh.polygon_vertices(t);
        const Vector<3> a{Point<3>{}, mesh.point(v[0])};
        const Vector<3> b{Point<3>{}, mesh.point(v[1])};
        const Vector<3> c{Point<3>{}, mesh.point(v[2])};
        volume += a.dot(cross(b, c)) / 6;
    }
    return volume;
}

bool is_closed(const SurfaceMesh<3>& mesh) {
    for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
        for (local_index_t e = 0; e < 3; ++e) {
            // Any triangle edge without a neighbour means the surface has a hole.
            if (mesh.is_edge_on_border({t, e}))
                return false;
        }
    }
    return true;
}

TEST(SolidBRepConversion, GridSolidGivesOneBlockClosedByOneSurface) {
    // Two cells per axis with lengths 1, 2 and 3 give 27 vertices and a 2 x 4 x 6 box of volume
    // 48.
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {{2, 2, 2}}, {{1, 2, 3}}};
    auto field = grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("field", 0.0);
    // Vertex v holds value v, so reading 13 back at block vertex 13 checks both the numbering and
    // the copied attributes.
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v)
        field->set_value(v, v);
    const auto solid = convert_grid_into_tetrahedral_solid(grid);

    const auto converted = convert_solid_into_brep_from_adjacencies(*solid);
    const BRep& brep = std::get<0>(converted);
    const auto& vertices = std::get<1>(converted);
    const auto& facets = std::get<2>(converted);

    ASSERT_EQ(brep.nb_blocks(), 1u);
    const auto& block = brep.blocks()[0];
    EXPECT_EQ(block.mesh().nb_polyhedra(), solid->nb_polyhedra());
    EXPECT_EQ(block.mesh().point(13), solid->point(13));
    EXPECT_EQ(
        block.mesh().vertex_attribute_manager().find_attribute<double>("field")->value(
            13),
        13.0);
    EXPECT_NE(dynamic_cast<const TetrahedralSolid<3>*>(&block.mesh()), nullptr);

    ASSERT_EQ(brep.nb_surfaces(), 1u);
    EXPECT_EQ(brep.nb_lines() + brep.nb_corners(), 0u);
    const auto& surface = brep.surfaces()[0];
    EXPECT_TRUE(brep.is_boundary(surface, block));
    // Six faces of 2 x 2 squares, two triangles each.
    EXPECT_EQ(surface.mesh().nb_polygons(), 48u);
    // These are all 27 grid vertices except the centre, vertex 13, which lies inside.
    EXPECT_EQ(surface.mesh().nb_vertices(), 26u);
    EXPECT_TRUE(is_closed(surface.mesh()));
    EXPECT_DOUBLE_EQ(enclosed_volume(surface.mesh()), 2 * 4 * 6);
    EXPECT_EQ(facets.size(), 48u);
    const auto& triangle = facets.begin()->second;
    EXPECT_EQ(triangle.mesh_id, surface.id());

    // Unique vertex v is solid vertex v: the centre is inside only.
    ASSERT_EQ(vertices.size(), 27u);
    EXPECT_EQ(brep.nb_unique_vertices(), 27u);
    // The centre's unique vertex has its block vertex and no surface vertex.
    EXPECT_EQ(brep.component_mesh_vertices(vertices[13]).size(), 1u);
    const auto at_corner = brep.component_mesh_vertices(vertices[0], surface.id());
    ASSERT_EQ(at_corner.size(), 1u);
    EXPECT_EQ(surface.mesh().point(at_corner[0]), solid->point(0));
}

TEST(SolidBRepConversion, DisjointPartsGiveOneSurfaceEach) {
    // Three cells in a row without the middle one: two separate cubes.
    auto solid = convert_grid_into_tetrahedral_solid(
        LightRegularGrid<3>{Point<3>{}, {{3, 1, 1}}, {{1, 1, 1}}});
    // The test takes tetrahedra 6 to 11 to be the middle cell's, six per cell in cell order.
    std::vector<bool> middle(solid->nb_polyhedra(), false);
    for (index_t t = 6; t < 12; ++t)
        middle[t] = true;
    SolidMeshBuilder<3>::create(*solid)->delete_polyhedra(middle);

    const auto converted = convert_solid_into_brep_from_adjacencies(*solid);
    const BRep& brep = std::get<0>(converted);
    ASSERT_EQ(brep.nb_surfaces(), 2u);
    for (const auto& surface : brep.surfaces()) {
        EXPECT_EQ(surface.mesh().nb_polygons(), 12u);
        EXPECT_TRUE(is_closed(surface.mesh()));
        // Each remaining unit cube has 6 faces of 2 triangles each and a volume of 1.
        EXPECT_DOUBLE_EQ(enclosed_volume(surface.mesh()), 1.0);
    }
    // Surfaces follow the order of their first facet, so with cell 0's tetrahedra first, the first
    // surface is the cube from x 0 to 1.
    EXPECT_LT(brep.surfaces()[0].mesh().bounding_box().max().value(0), 1.5);
    EXPECT_EQ(brep.boundaries(brep.blocks()[0]).size(), 2u);
}

}  // namespace
}  // namespace lithra
