/*
 * Checks that vertex attributes follow point creation and deletion, and that index and flag-count
 * errors throw. A second test checks that clone gives an independent copy with the same id.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace {

TEST(PointSet, AttributesFollowCreationAndDeletion) {
    auto points = PointSet<2>::create();
    auto builder = PointSetBuilder<2>::create(*points);
    // -1.0 is the default value, so any vertex whose weight was never set reads -1.0.
    auto weight =
        points->vertex_attribute_manager()
            .find_or_create_attribute<VariableAttribute, double>("weight", -1.0);
    for (int i = 0; i < 4; ++i) {
        const index_t v = builder->create_point(Point<2>{{double(i), 2.0 * i}});
        weight->set_value(v, 10.0 * i);
    }
    // After the four points at indices 0 to 3, the first of the two new vertices is 4.
    EXPECT_EQ(builder->create_vertices(2), 4u);
    ASSERT_EQ(points->nb_vertices(), 6u);
    EXPECT_EQ(weight->value(5), -1.0);
    // The largest point is (3, 6), from i = 3; the two origin vertices do not raise it.
    EXPECT_EQ(points->bounding_box().max(), (Point<2>{{3, 6}}));

    const auto old_to_new =
        builder->delete_vertices({false, true, false, true, false, false});
    // Kept vertices keep their relative order: old 0, 2, 4 and 5 become 0, 1, 2 and 3.
    EXPECT_EQ(old_to_new, (std::vector<index_t>{0, NO_ID, 1, NO_ID, 2, 3}));
    ASSERT_EQ(points->nb_vertices(), 4u);
    // The new vertex 1 is old vertex 2, with point (2, 4) and weight 20.
    EXPECT_EQ(points->point(1), (Point<2>{{2, 4}}));
    EXPECT_EQ(weight->value(1), 20.0);
    EXPECT_EQ(weight->nb_elements(), 4u);

    // Only 4 vertices remain, so index 4 is now out of range for both the query and set_point.
    EXPECT_THROW(points->point(4), QuarzelException);
    EXPECT_THROW(builder->set_point(4, Point<2>{}), QuarzelException);
    // One flag for four vertices fails the size check.
    EXPECT_THROW(builder->delete_vertices({true}), QuarzelException);
}

TEST(PointSet, CloneIsDeepAndKeepsTheId) {
    auto points = PointSet<3>::create();
    auto builder = PointSetBuilder<3>::create(*points);
    const uuid component;
    builder->set_id(component);
    builder->create_point(Point<3>{{1, 2, 3}});
    auto tag = points->vertex_attribute_manager()
                   .find_or_create_attribute<VariableAttribute, int>("tag", 7);

    // The original is changed after cloning; since the copy keeps its old point, count and tag,
    // the copy shares no storage with it.
    auto copy = points->clone();
    builder->set_point(0, Point<3>{{0, 0, 0}});
    builder->create_point(Point<3>{{4, 5, 6}});
    tag->set_value(0, 1);

    EXPECT_EQ(copy->id(), component);
    ASSERT_EQ(copy->nb_vertices(), 1u);
    EXPECT_EQ(copy->point(0), (Point<3>{{1, 2, 3}}));
    EXPECT_EQ(copy->vertex_attribute_manager().find_attribute<int>("tag")->value(0), 7);
    // Two separately created point sets get different ids.
    EXPECT_NE(PointSet<3>::create()->id(), points->id());
}

}  // namespace
}  // namespace lithra
