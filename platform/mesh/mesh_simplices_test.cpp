/*
 * Builds one triangle and one tetrahedron, then checks that an out-of-range edge or facet index
 * throws a message naming the table that was asked.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// The stored edges and facets answer through one base; a missing index is
// reported under the name of the table the caller asked.
TEST(MeshSimplices, MissingIndexNamesTheTableAsked) {
    auto surface = TriangulatedSurface<2>::create();
    auto surface_builder = TriangulatedSurfaceBuilder<2>::create(*surface);
    surface_builder->create_vertices(3);
    surface_builder->create_triangle({0, 1, 2});
    auto solid = TetrahedralSolid<3>::create();
    auto solid_builder = TetrahedralSolidBuilder<3>::create(*solid);
    solid_builder->create_vertices(4);
    solid_builder->create_tetrahedron({0, 1, 2, 3});

    // Returns the exception's text, or "no exception", so each EXPECT_EQ shows what actually
    // happened.
    const auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const QuarzelException& error) {
            return error.what();
        }
        return "no exception";
    };
    // A triangle has 3 edges, numbered 0 to 2, so 3 is the first missing index.
    EXPECT_EQ(message([&] { surface->edges().edge_vertices(3); }),
              "[SurfaceEdges::edge_vertices] There is no edge 3 (the mesh has 3).");
    // A tetrahedron has 6 edges and 4 facets, so 6 and 4 are one past the last of each.
    EXPECT_EQ(message([&] { solid->edges().edge_vertices(6); }),
              "[SolidEdges::edge_vertices] There is no edge 6 (the mesh has 6).");
    EXPECT_EQ(message([&] { solid->facets().facet_vertices(4); }),
              "[SolidFacets::facet_vertices] There is no facet 4 (the mesh has 4).");
}

}  // namespace
}  // namespace lithra
