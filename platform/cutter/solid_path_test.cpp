/*
 * Builds a two-tetrahedron solid and checks, from both sides of the shared facet, that facet,
 * vertex, edge and interior paths compare equal or different as expected. It also checks that
 * string prints the documented form and that a tetrahedron facet code is rejected.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/cutter/solid_path.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace {

// Two tetrahedra sharing the facet (0, 1, 2).
std::unique_ptr<TetrahedralSolid<3>> two_tetrahedra() {
    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    builder->create_point(Point<3>{{0, 0, 0}});
    builder->create_point(Point<3>{{1, 0, 0}});
    builder->create_point(Point<3>{{0, 1, 0}});
    builder->create_point(Point<3>{{0, 0, 1}});
    builder->create_point(Point<3>{{0, 0, -1}});
    builder->create_tetrahedron({{0, 1, 2, 3}});
    // The shared triangle is listed in the other order here, and its apex 4 lies on the other side
    // of z = 0 from vertex 3.
    builder->create_tetrahedron({{0, 2, 1, 4}});
    // The adjacencies must exist before polyhedron_adjacent_facet can find the other side of the
    // shared facet.
    builder->compute_polyhedron_adjacencies();
    return solid;
}

TEST(SolidPath, NamesOnePlaceFromEitherSide) {
    const auto solid = two_tetrahedra();
    const PolyhedronFacet shared{0, 3};
    const PolyhedronFacet across = *solid->polyhedron_adjacent_facet(shared);
    // This assertion confirms that facet 3 of tetrahedron 0 is the shared one.
    ASSERT_EQ(across.polyhedron_id, 1u);

    const SolidPath empty;
    EXPECT_FALSE(empty.has_tetrahedron());
    // An empty path prints NO_ID for the tetrahedron and the vertex, and whole_polyhedron (255)
    // for the facet index.
    EXPECT_EQ(empty.string(), "outside | (4294967295, 255) | 4294967295");

    const SolidPath in_facet{*solid, shared, Position::inside};
    EXPECT_TRUE(in_facet.is_facet());
    EXPECT_TRUE(in_facet.are_same_paths(*solid, SolidPath{*solid, across, Position::inside}));
    // Another facet of the same tetrahedron is a different place, even though it has the same
    // position.
    EXPECT_FALSE(in_facet.are_same_paths(
        *solid, SolidPath{*solid, PolyhedronFacet{0, 0}, Position::inside}));

    // A vertex path records the solid vertex, whatever facet it is read from.
    const SolidPath at_vertex{*solid, shared, Position::vertex1};
    ASSERT_TRUE(at_vertex.is_vertex());
    const index_t vertex = solid->polyhedron_facet_vertex({shared, 1});
    EXPECT_EQ(at_vertex.vertex_id, vertex);
    // This path is built from the solid vertex alone and placed in the other tetrahedron, yet it
    // still matches the facet-read vertex.
    SolidPath from_index{vertex};
    from_index.polyhedron_facet.polyhedron_id = 1;
    EXPECT_TRUE(at_vertex.are_same_paths(*solid, from_index));
    EXPECT_EQ(at_vertex.string(), absl::StrCat("vertex1 | (0, 3) | ", vertex));

    // An edge is found again from the other tetrahedron's numbering.
    const SolidPath on_edge{*solid, shared, Position::edge2};
    ASSERT_TRUE(on_edge.is_edge());
    EXPECT_EQ(on_edge.get_edge_index(), 2);
    auto ends = solid->polyhedron_facet_edge_vertices({shared, 2});
    // The same end vertices are looked up in tetrahedron 1's numbering, and triangle_edge_position
    // turns the found edge index back into an edge position.
    const auto other = *solid->polyhedron_facet_edge_from_vertices(ends, 1);
    const SolidPath same_edge{*solid, other.polyhedron_facet,
                              triangle_edge_position(other.edge_id)};
    EXPECT_TRUE(on_edge.are_same_paths(*solid, same_edge));
    EXPECT_FALSE(on_edge.are_same_paths(*solid, in_facet));

    const SolidPath inside0{*solid, PolyhedronFacet{0, SolidPath::whole_polyhedron},
                            Position::outside};
    EXPECT_FALSE(inside0.is_facet() || inside0.is_vertex() || inside0.is_edge());
    EXPECT_FALSE(inside0.are_same_paths(
        *solid, SolidPath{*solid, PolyhedronFacet{1, SolidPath::whole_polyhedron},
                          Position::outside}));

    // facet2 is a tetrahedron facet code, so a facet location cannot have it.
    EXPECT_THROW((SolidPath{*solid, shared, Position::facet2}), QuarzelException);
}

}  // namespace
}  // namespace lithra
