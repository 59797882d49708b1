/*
 * Checks BRep and BRepBuilder on a two-block layered box made by detail::build_layered_box. The
 * tests cover block and surface relations, vertex ties at a shared point, the independence of a
 * clone, the refusal of bad builder arguments without any change, and block_bounding_box. The
 * fixture rebuilds the box for every test, so no test sees another's edits.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/model/block_bounding_box.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace {

// gtest creates a new fixture for each TEST_F, so every test starts from a freshly built box.
class LayeredBoxBRep : public ::testing::Test {
protected:
    LayeredBoxBRep() {
        BRepBuilder builder{brep};
        ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{2, 2, 1}}, true);
    }

    BRep brep;
    detail::LayeredBox ids;
};

TEST_F(LayeredBoxBRep, RelatesBlocksThroughTheSharedSurface) {
    EXPECT_EQ(brep.nb_blocks(), 2u);
    // Each block has six boundary surfaces, and the middle one is shared, giving 6 + 6 - 1 = 11.
    EXPECT_EQ(brep.nb_surfaces(), 11u);
    const auto& lower = brep.block(ids.lower);
    const auto& middle = brep.surface(ids.middle);
    EXPECT_EQ(lower.name(), "lower");
    EXPECT_EQ(lower.mesh().id(), ids.lower);
    EXPECT_EQ(brep.boundaries(lower).size(), 6u);
    const auto blocks = brep.incidences(middle);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].id(), ids.lower);
    EXPECT_EQ(blocks[1].id(), ids.upper);
    EXPECT_TRUE(brep.is_boundary(middle, brep.block(ids.upper)));
    // An outer face of the upper block bounds only that block, unlike the shared middle surface.
    EXPECT_EQ(brep.incidences(brep.surface(ids.upper_faces[5])).size(), 1u);
    EXPECT_TRUE(brep.internal_surfaces(lower).empty());
}

TEST_F(LayeredBoxBRep, TiesMeshVerticesAtOnePlace) {
    // 3 x 3 x 2 lower grid vertices + the upper ones above its top.
    EXPECT_EQ(brep.nb_unique_vertices(), 18u + 9u);
    // Corner (4, 4, 2) of the middle: the middle face, two side faces of each
    // block, and both block meshes.
    const auto& middle = brep.surface(ids.middle).mesh();
    // NO_ID marks a point that was not found, and the ASSERT below stops the test when no vertex
    // matches.
    index_t corner = NO_ID;
    for (index_t v = 0; v < middle.nb_vertices(); ++v) {
        if (middle.point(v) == Point<3>{{4, 4, 2}})
            corner = v;
    }
    ASSERT_NE(corner, NO_ID);
    const index_t u = brep.unique_vertex({ids.middle, corner});
    ASSERT_NE(u, NO_ID);
    // The middle face (1), two side faces of each block (4) and the two block meshes (2) give 7
    // tied mesh vertices.
    EXPECT_EQ(brep.component_mesh_vertices(u).size(), 7u);
    EXPECT_EQ(brep.component_mesh_vertices(u, ids.lower).size(), 1u);
    EXPECT_EQ(brep.component_mesh_vertices(u, ids.upper).size(), 1u);
    // Looking up a component that is not in the model yields NO_ID, whereas an out-of-range unique
    // vertex index throws.
    EXPECT_EQ(brep.unique_vertex({uuid{}, 0}), NO_ID);
    EXPECT_THROW(brep.component_mesh_vertices(brep.nb_unique_vertices()),
                 QuarzelException);
}

// The clone keeps the model's id, and edits made through a builder on the copy must leave the
// original untouched.
TEST_F(LayeredBoxBRep, CloneIsIndependent) {
    BRep copy = brep.clone();
    EXPECT_EQ(copy.id(), brep.id());
    BRepBuilder builder{copy};
    builder.update_block_mesh(ids.lower, TetrahedralSolid<3>::create());
    builder.remove_block(ids.upper);
    EXPECT_EQ(brep.block(ids.lower).mesh().nb_polyhedra(), 24u);
    EXPECT_EQ(copy.block(ids.lower).mesh().nb_polyhedra(), 0u);
    EXPECT_TRUE(brep.has_block(ids.upper));
    EXPECT_FALSE(copy.has_block(ids.upper));
    // Removal took the relations and vertex ties along; the rest stays.
    EXPECT_EQ(copy.incidences(copy.surface(ids.middle)).size(), 1u);
    EXPECT_EQ(copy.unique_vertex({ids.upper, 0}), NO_ID);
    // update_block_mesh untied the old mesh's vertices, and the empty new mesh has none tied.
    EXPECT_EQ(copy.unique_vertex({ids.lower, 0}), NO_ID);  // its mesh was replaced
    EXPECT_NE(copy.unique_vertex({ids.middle, 0}), NO_ID);
    EXPECT_EQ(copy.blocks()[0].id(), ids.lower);
    EXPECT_EQ(brep.incidences(brep.surface(ids.middle)).size(), 2u);
}

TEST_F(LayeredBoxBRep, BuilderRefusesBadArgumentsWithoutChange) {
    BRepBuilder builder{brep};
    const uuid fault = builder.add_surface();
    // The fault surface now lies inside the lower block, so the boundary relation tried below must
    // be refused.
    builder.add_surface_block_internal_relationship(fault, ids.lower);
    EXPECT_EQ(brep.embedding_blocks(brep.surface(fault)).size(), 1u);
    EXPECT_TRUE(brep.is_internal(brep.surface(fault), brep.block(ids.lower)));
    EXPECT_THROW(builder.add_surface_block_boundary_relationship(fault, ids.lower),
                 QuarzelException);
    // ids.lower is a block passed where a surface is expected, so the kind check throws.
    EXPECT_THROW(builder.add_surface_block_boundary_relationship(ids.lower, ids.upper),
                 QuarzelException);
    EXPECT_THROW(builder.add_block(ids.middle), QuarzelException);
    EXPECT_THROW(builder.update_block_mesh(ids.lower, nullptr), QuarzelException);
    EXPECT_THROW(builder.set_unique_vertex({ids.lower, 1000}, 0), QuarzelException);
    // These checks confirm that none of the refused calls changed the model.
    EXPECT_EQ(brep.nb_blocks(), 2u);
    EXPECT_EQ(brep.block(ids.lower).mesh().nb_polyhedra(), 24u);
    EXPECT_EQ(brep.boundaries(brep.block(ids.lower)).size(), 6u);
}

// With the last fixture argument false, the upper block's box spans its boundary surfaces, from z
// = 2 to 4. After a smaller mesh is given to it, the block's box shrinks to (1, 1, 3) to (2, 2,
// 4), while the model's box keeps its corner at (4, 4, 4).
TEST(BlockBoundingBox, UsesTheMeshOrElseTheBoundarySurfaces) {
    BRep brep;
    BRepBuilder builder{brep};
    const auto ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{2, 2, 1}}, false);
    const auto unmeshed = block_bounding_box(brep, brep.block(ids.upper));
    EXPECT_EQ(unmeshed.min(), (Point<3>{{0, 0, 2}}));
    EXPECT_EQ(unmeshed.max(), (Point<3>{{4, 4, 4}}));
    // A mesh smaller than the boundary surfaces wins over them.
    builder.update_block_mesh(
        ids.upper, detail::make_box_solid(Point<3>{{1, 1, 3}}, {{1, 1, 1}}, {{1, 1, 1}}));
    const auto meshed = block_bounding_box(brep, brep.block(ids.upper));
    EXPECT_EQ(meshed.min(), (Point<3>{{1, 1, 3}}));
    EXPECT_EQ(meshed.max(), (Point<3>{{2, 2, 4}}));
    EXPECT_EQ(brep.bounding_box().max(), (Point<3>{{4, 4, 4}}));
    BRep other;
    // A block from another model must be refused even though its type matches.
    const uuid foreign = BRepBuilder{other}.add_block();
    EXPECT_THROW(block_bounding_box(brep, other.block(foreign)), QuarzelException);
}

}  // namespace
}  // namespace lithra
