/*
 * Uses a small branched curve to check three things. Edge queries, per-vertex edge lists and edge
 * attributes must follow set_edge_vertex, delete_edges and delete_isolated_vertices. Bad indices
 * must throw without changing anything. A clone must keep its own data.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/edged_curve_builder.h"

namespace lithra {
namespace {

// A chain 0-1-2 with a branch 1-3; each edge tagged with 10 * its index.
struct BranchedCurve {
    // curve and builder are set by their member initialisers, in declaration order, before this
    // body runs. builder needs *curve, so curve must stay declared first.
    BranchedCurve() {
        for (const auto& point :
             {Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{2, 0}}, Point<2>{{1, 1}}}) {
            builder->create_point(point);
        }
        builder->create_edge(0, 1);
        builder->create_edge(1, 2);
        builder->create_edge(3, 1);
        // The tags 0, 10 and 20 let the tests follow each edge's data through renumbering.
        tag = curve->edge_attribute_manager()
                  .find_or_create_attribute<VariableAttribute, int>("tag", -1);
        for (index_t e = 0; e < 3; ++e)
            tag->set_value(e, 10 * e);
    }

    std::unique_ptr<EdgedCurve<2>> curve = EdgedCurve<2>::create();
    std::unique_ptr<EdgedCurveBuilder<2>> builder = EdgedCurveBuilder<2>::create(*curve);
    std::shared_ptr<VariableAttribute<int>> tag;
};

TEST(EdgedCurve, EdgesAroundVerticesFollowChangesAndDeletions) {
    BranchedCurve fixture;
    const auto& curve = *fixture.curve;
    // Vertex 1 is end 1 of edge 0, end 0 of edge 1 and end 1 of edge 2 (3-1), listed by edge
    // index.
    EXPECT_EQ(curve.edges_around_vertex(1),
              (EdgesAroundVertex{EdgeVertex{0, 1}, EdgeVertex{1, 0}, EdgeVertex{2, 1}}));
    EXPECT_EQ(curve.edge_vertex({2, 0}), 3u);
    EXPECT_EQ(curve.segment(1).length(), 1.0);
    EXPECT_EQ(curve.segment(2).vertex(1), (Point<2>{{1, 0}}));

    // Moving edge 2's end from 1 to 0 updates both vertices' lists.
    fixture.builder->set_edge_vertex({2, 1}, 0);
    EXPECT_EQ(curve.edges_around_vertex(0), (EdgesAroundVertex{{0, 0}, {2, 1}}));
    EXPECT_EQ(curve.edges_around_vertex(1), (EdgesAroundVertex{{0, 1}, {1, 0}}));

    // After the move the edges are 0-1, 1-2 and 3-0. Deleting edge 0 shifts the other two down,
    // and their tags 10 and 20 move with them.
    const auto old_to_new = fixture.builder->delete_edges({true, false, false});
    EXPECT_EQ(old_to_new, (std::vector<index_t>{NO_ID, 0, 1}));
    ASSERT_EQ(curve.nb_edges(), 2u);
    EXPECT_EQ(fixture.tag->value(0), 10);
    EXPECT_EQ(fixture.tag->value(1), 20);
    EXPECT_EQ(curve.edges_around_vertex(0), (EdgesAroundVertex{{1, 1}}));

    // Vertex 3 keeps edge 1 (3-0); nothing is isolated until edge 0 (1-2) goes.
    fixture.builder->delete_edges({true, false});
    // The only edge left is 3-0, so vertices 1 and 2 have no edges. Vertex 0 stays 0, vertex 3
    // becomes 1, and the edge reads (1, 0).
    const auto vertex_map = fixture.builder->delete_isolated_vertices();
    EXPECT_EQ(vertex_map, (std::vector<index_t>{0, NO_ID, NO_ID, 1}));
    ASSERT_EQ(curve.nb_vertices(), 2u);
    EXPECT_EQ(curve.edge_vertices(0), (std::array<index_t, 2>{1, 0}));
    EXPECT_EQ(curve.point(1), (Point<2>{{1, 1}}));
    EXPECT_EQ(curve.edges_around_vertex(1), (EdgesAroundVertex{{0, 0}}));
}

TEST(EdgedCurve, BadInputThrowsAndChangesNothing) {
    BranchedCurve fixture;
    auto& builder = *fixture.builder;
    EXPECT_THROW(builder.create_edge(2, 2), QuarzelException);
    EXPECT_THROW(builder.create_edge(0, 4), QuarzelException);
    // Edge 0 joins 0 and 1, so moving its end 1 to vertex 0 would make a loop.
    EXPECT_THROW(builder.set_edge_vertex({0, 1}, 0), QuarzelException);
    EXPECT_THROW(builder.set_edge_vertex({3, 0}, 0), QuarzelException);
    // One flag is given for a curve of three edges.
    EXPECT_THROW(builder.delete_edges({true}), QuarzelException);
    EXPECT_THROW(fixture.curve->edge_vertex({0, 2}), QuarzelException);
    EXPECT_THROW(fixture.curve->edges_around_vertex(4), QuarzelException);
    EXPECT_EQ(fixture.curve->nb_edges(), 3u);
    EXPECT_EQ(fixture.curve->edges_around_vertex(1).size(), 3u);
}

TEST(EdgedCurve, CloneIsIndependent) {
    BranchedCurve fixture;
    auto copy = fixture.curve->clone();
    // The clone was taken before these changes. Deleting edges 0 and 1 and overwriting a tag on
    // the original leaves the copy's three edges and edge 2's tag of 20 untouched.
    fixture.builder->delete_edges({true, true, false});
    fixture.tag->set_value(0, 99);
    EXPECT_EQ(copy->id(), fixture.curve->id());
    EXPECT_EQ(copy->nb_edges(), 3u);
    EXPECT_EQ(copy->edges_around_vertex(1).size(), 3u);
    EXPECT_EQ(copy->edge_attribute_manager().find_attribute<int>("tag")->value(2), 20);
}

}  // namespace
}  // namespace lithra
