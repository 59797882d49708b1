/*
 * Tests StratigraphicModel, its builder and stratigraphic_model_from_implicit_model on small
 * meshed boxes. The fixture builds the layered box and wraps it as a StratigraphicModel. It gives
 * every vertex of both blocks the coordinates `image` of its point, so a test can send any xyz
 * point to stratigraphic space and compare what comes back. The tests cover the round trip through
 * stratigraphic_containing_polyhedron and geometric_coordinates. They also cover the surface
 * images with their facet attribute, for a boundary surface and for an internal one, and the
 * refusal of fields that do not grow upward.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/point_position.h"
#include "platform/geosciences/stratigraphic_model_builder.h"
#include "platform/geosciences/stratigraphic_model_from_implicit_model.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace {

// A tilted, sheared image of xyz: orientation-preserving and affine, so
// geometric_coordinates must invert it exactly up to rounding.
Point<3> image(const Point<3>& p) {
    // The linear part has determinant 1 * 2 - 0.5 * 0.25 = 1.875 > 0, which is why the map keeps
    // orientation. For example, image((1, 1, 1)) = (1.5, 1, 2.15).
    return Point<3>{{p.value(0) + 0.5 * p.value(2), p.value(1),
                     2 * p.value(2) + 0.25 * p.value(0) - 0.1 * p.value(1)}};
}

// The layered box [0, 4]^2 x [0, 4], both blocks carrying `image` as their
// stratigraphic coordinates.
class StratigraphicLayeredBox : public ::testing::Test {
protected:
    StratigraphicLayeredBox() {
        StructuralModel structural_model;
        StructuralModelBuilder builder{structural_model};
        // `ids` keeps the uuids of the blocks and surfaces that the tests look up later.
        ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{2, 2, 1}}, true);
        // The model is held through a unique_ptr so that it outlives the local builder below,
        // which keeps a reference to it.
        model = std::make_unique<StratigraphicModel>(
            ImplicitStructuralModel{std::move(structural_model)});
        StratigraphicModelBuilder strati_builder{*model};
        for (const auto& block : model->blocks()) {
            for (index_t v = 0; v < block.mesh().nb_vertices(); ++v) {
                // The third coordinate of the image becomes the vertex's implicit value, and the
                // first two become its location.
                strati_builder.set_stratigraphic_coordinates(
                    block.id(), v, StratigraphicPoint{image(block.mesh().point(v))});
            }
        }
    }

    const Block<3>& lower() const { return model->block(ids.lower); }

    detail::LayeredBox ids;
    std::unique_ptr<StratigraphicModel> model;
};

TEST_F(StratigraphicLayeredBox, MapsLocatedPointsBackToXyz) {
    const auto& mesh = lower().mesh();
    // Vertices come back bit for bit; edges, facets and insides affinely.
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        const StratigraphicPoint s = model->stratigraphic_coordinates(lower(), v);
        const auto t = model->stratigraphic_containing_polyhedron(lower(), s);
        ASSERT_TRUE(t);
        EXPECT_EQ(model->geometric_coordinates(lower(), s, *t), mesh.point(v));
    }
    const std::vector<Point<3>> xyz{
        Point<3>{{1, 1, 1}},        // cell diagonal: an edge of six tetrahedra
        Point<3>{{0.5, 0, 0.25}},   // border face
        Point<3>{{2, 1.5, 0.5}},    // facet between two cells
        Point<3>{{0.3, 1.7, 1.1}},  // strictly inside
    };
    for (const auto& p : xyz) {
        const StratigraphicPoint s{image(p)};
        const auto t = model->stratigraphic_containing_polyhedron(lower(), s);
        // ASSERT stops the test when no tetrahedron holds the image, and the streamed string names
        // the point.
        ASSERT_TRUE(t) << p.string();
        const Point<3> back = model->geometric_coordinates(lower(), s, *t);
        for (local_index_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(back.value(axis), p.value(axis), 1e-12) << p.string();
    }
    // The upper block's image does not hold a point of the lower one only.
    EXPECT_FALSE(model->stratigraphic_containing_polyhedron(
        model->block(ids.upper), StratigraphicPoint{image(Point<3>{{1, 1, 1}})}));
}

TEST_F(StratigraphicLayeredBox, EdgePointsUseTheEdgeEndsOnly) {
    // The midpoint of an edge, seen from every tetrahedron around it, maps to
    // the same point: the midpoint of the edge's xyz ends.
    const auto& mesh = lower().mesh();
    // `ends` are the mesh vertex indices of edge 0.
    const auto& ends = mesh.edges().edge_vertices(0);
    // `image` is affine, so the midpoint of the two images is the image of the xyz midpoint. That
    // is why `expected` is the plain midpoint.
    const Point<3> mid_image = (image(mesh.point(ends[0])) + image(mesh.point(ends[1]))) / 2.0;
    const Point<3> expected = (mesh.point(ends[0]) + mesh.point(ends[1])) / 2.0;
    // Each tetrahedron around the edge is passed directly, with no search, so each one's own
    // interpolation is exercised.
    for (const index_t t : mesh.polyhedra_around_edge(ends)) {
        const Point<3> back =
            model->geometric_coordinates(lower(), StratigraphicPoint{mid_image}, t);
        for (local_index_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(back.value(axis), expected.value(axis), 1e-12);
    }
}

TEST_F(StratigraphicLayeredBox, BoundarySurfaceImageCarriesItsFacets) {
    const auto& middle = model->surface(ids.middle);
    for (const uuid& block_id : {ids.lower, ids.upper}) {
        const auto& block = model->block(block_id);
        const auto images = model->stratigraphic_surface(block, middle);
        // A boundary surface gives exactly one image per block it bounds.
        ASSERT_EQ(images.size(), 1u);
        const auto& mesh = *images.front();
        ASSERT_EQ(mesh.nb_polygons(), middle.mesh().nb_polygons());
        const auto facets = mesh.polygon_attribute_manager().find_attribute<PolyhedronFacet>(
            StratigraphicModel::stratigraphic_surface_polyhedron_facet_attribute_name);
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            const PolyhedronFacet facet = facets->value(t);
            ASSERT_NE(facet.polyhedron_id, NO_ID);
            // The facet is the triangle's, on the block's side.
            for (const index_t v : block.mesh().polyhedron_facet_vertices(facet)) {
                // Each vertex of the recorded facet, sent through `image`, must lie on the image
                // triangle t, that is, not outside it.
                EXPECT_EQ(point_triangle_position(image(block.mesh().point(v)),
                                                  mesh.triangle(t)) == Position::outside,
                          false);
            }
        }
        for (index_t v = 0; v < mesh.nb_vertices(); ++v)
            EXPECT_EQ(mesh.point(v), image(middle.mesh().point(v)));
    }
    // A surface from ids.lower_faces paired with the upper block must throw.
    EXPECT_THROW(model->stratigraphic_surface(model->block(ids.upper),
                                              model->surface(ids.lower_faces[4])),
                 QuarzelException);
}

TEST(StratigraphicModel, InternalSurfaceGivesOneImagePerSide) {
    // Two cubes side by side in one block whose mesh is split along the
    // shared face x = 1, an internal surface; the right side is thrown up by
    // 0.3 in stratigraphic space.
    BRep brep;
    BRepBuilder builder{brep};
    const uuid block = builder.add_block();
    const uuid fault = builder.add_surface();
    builder.update_surface_mesh(
        fault, detail::make_grid_face(Point<3>{{1, 0, 0}}, Vector<3>{{{0, 1, 0}}},
                                      Vector<3>{{{0, 0, 1}}}, 1, 1));
    builder.add_surface_block_internal_relationship(fault, block);
    auto solid = TetrahedralSolid<3>::create();
    {
        auto left = detail::make_box_solid(Point<3>{{0, 0, 0}}, {{1, 1, 1}}, {{1, 1, 1}});
        auto right = detail::make_box_solid(Point<3>{{1, 0, 0}}, {{1, 1, 1}}, {{1, 1, 1}});
        auto solid_builder = TetrahedralSolidBuilder<3>::create(*solid);
        for (const auto* part : {left.get(), right.get()}) {
            // `offset` shifts the part's vertex indices past the vertices already created. The
            // four corners at x = 1 are created twice, once per cube.
            const index_t offset = solid->nb_vertices();
            for (index_t v = 0; v < part->nb_vertices(); ++v)
                solid_builder->create_point(part->point(v));
            for (index_t t = 0; t < part->nb_polyhedra(); ++t) {
                const auto vs = part->polyhedron_vertices(t);
                solid_builder->create_tetrahedron(
                    {{vs[0] + offset, vs[1] + offset, vs[2] + offset, vs[3] + offset}});
            }
        }
        // Adjacencies are computed once, after both cubes are in.
        solid_builder->compute_polyhedron_adjacencies();
    }
    // The left cube was created first and has 8 corners, so vertices 0 to 7 are on the left and 8
    // onward are on the right.
    const index_t nb_left = 8;
    builder.update_block_mesh(block, std::move(solid));
    StratigraphicModel model{ImplicitStructuralModel{StructuralModel{std::move(brep)}}};
    StratigraphicModelBuilder strati_builder{model};
    const auto& mesh = model.block(block).mesh();
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        const Point<3>& p = mesh.point(v);
        // Only right-hand vertices get 0.3 added to w. For example, the two copies of the corner
        // (1, 0, 0) get w 0 on the left and 0.3 on the right.
        strati_builder.set_stratigraphic_coordinates(
            block, v,
            StratigraphicPoint{Point<2>{{p.value(0), p.value(1)}},
                               p.value(2) + (v >= nb_left ? 0.3 : 0.0)});
    }
    const auto images = model.stratigraphic_surface(model.block(block), model.surface(fault));
    // An internal surface yields two images, one per side.
    ASSERT_EQ(images.size(), 2u);
    // The face's normal points to +x: the thrown-up side comes first.
    for (index_t side = 0; side < 2; ++side) {
        const auto& side_mesh = *images[side];
        const auto facets =
            side_mesh.polygon_attribute_manager().find_attribute<PolyhedronFacet>(
                StratigraphicModel::stratigraphic_surface_polyhedron_facet_attribute_name);
        for (index_t v = 0; v < side_mesh.nb_vertices(); ++v) {
            // On side 0, each image vertex sits 0.3 above the fault vertex of the same index.
            EXPECT_DOUBLE_EQ(side_mesh.point(v).value(2),
                             model.surface(fault).mesh().point(v).value(2) +
                                 (side == 0 ? 0.3 : 0.0));
        }
        for (index_t t = 0; t < side_mesh.nb_polygons(); ++t) {
            const index_t tetrahedron = facets->value(t).polyhedron_id;
            ASSERT_NE(tetrahedron, NO_ID);
            // Right-hand tetrahedra have barycenter x in (1, 2), so the facets of side 0 must come
            // from the right cube.
            EXPECT_EQ(mesh.polyhedron_barycenter(tetrahedron).value(0) > 1, side == 0);
        }
    }
    EXPECT_NE(images[0]->id(), images[1]->id());
}

// Each case sets its field as the implicit value and then converts. Only a field that grows with z
// is accepted: -z shrinks with z, and x does not change with z.
TEST(StratigraphicModel, FromImplicitModelRefusesFlatOrInvertedImages) {
    struct Case {
        const char* name;
        double (*field)(const Point<3>&);
        bool accepted;
    };
    const Case cases[] = {
        {"growing upward", [](const Point<3>& p) { return p.value(2) + 0.2 * p.value(0); },
         true},
        {"growing downward", [](const Point<3>& p) { return -p.value(2); }, false},
        {"flat", [](const Point<3>& p) { return p.value(0); }, false},
    };
    for (const auto& c : cases) {
        StructuralModel structural_model;
        StructuralModelBuilder builder{structural_model};
        const auto ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{2, 2, 1}}, true);
        ImplicitStructuralModel implicit{std::move(structural_model)};
        ImplicitStructuralModelBuilder implicit_builder{implicit};
        for (const auto& block : implicit.blocks()) {
            for (index_t v = 0; v < block.mesh().nb_vertices(); ++v)
                implicit_builder.set_implicit_value(block, v, c.field(block.mesh().point(v)));
        }
        if (!c.accepted) {
            EXPECT_THROW(stratigraphic_model_from_implicit_model(std::move(implicit)),
                         QuarzelException)
                << c.name;
            // For a refused case, `implicit` has been moved from, so the loop goes on to the next
            // case.
            continue;
        }
        const auto model = stratigraphic_model_from_implicit_model(std::move(implicit));
        const auto& lower = model.block(ids.lower);
        const Point<3> p{{1.5, 2.5, 0.7}};
        // For the accepted field, w = 0.7 + 0.2 * 1.5 = 1.0.
        const StratigraphicPoint s{Point<2>{{1.5, 2.5}}, c.field(p)};
        // The conversion copies x and y into the location, so vertex 3's location must equal its x
        // and y.
        EXPECT_EQ(model.stratigraphic_coordinates(lower, 3).location,
                  (Point<2>{{lower.mesh().point(3).value(0), lower.mesh().point(3).value(1)}}));
        const auto t = model.stratigraphic_containing_polyhedron(lower, s);
        ASSERT_TRUE(t);
        const Point<3> back = model.geometric_coordinates(lower, s, *t);
        // Going back from w = 1.0 at x = 1.5 must give z = 1.0 - 0.2 * 1.5 = 0.7.
        EXPECT_NEAR(back.value(2), 0.7, 1e-12);
    }
}

}  // namespace
}  // namespace lithra
