/*
 * Checks that data points keep their order and the weight of their own addition, that values are
 * looked up per set at read time, and that moving a manager carries its points and values over.
 */
#include <gtest/gtest.h>

#include "implicitation/core/implicit_data_manager.h"
#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace {

// Builds a 2D point set holding the given points in order; an empty list gives an empty set.
std::unique_ptr<PointSet<2>> make_points(std::initializer_list<Point<2>> points) {
    auto set = PointSet<2>::create();
    auto builder = PointSetBuilder<2>::create(*set);
    for (const auto& point : points)
        builder->create_point(point);
    return set;
}

TEST(ImplicitDataManager, ValuesAreResolvedPerSetAtReadTime) {
    ImplicitDataManager<2> data;
    EXPECT_EQ(data.nb_data_points(), 0u);
    const uuid top, base;
    const auto first = make_points({Point<2>{{0, 0}}, Point<2>{{1, 0}}});
    const auto second = make_points({Point<2>{{2, 5}}});
    data.add_data_pointset(top, *first, 1.0);
    data.add_data_pointset(base, *second, 3.0);
    data.add_data_pointset(top, *second, 0.5);
    // The indices are 0 and 1 from first, 2 from second under base, and 3 from second again under
    // top. The empty set adds nothing, so weight 9.0 belongs to no point.
    data.add_data_pointset(top, *make_points({}), 9.0);
    ASSERT_EQ(data.nb_data_points(), 4u);
    // The source set still has its two vertices after being added.
    EXPECT_EQ(first->nb_vertices(), 2u);

    // Points keep the order of addition and the weight of their own addition.
    EXPECT_EQ(data.data_point_position(1), (Point<2>{{1, 0}}));
    EXPECT_EQ(data.data_point_position(3), (Point<2>{{2, 5}}));
    EXPECT_EQ(data.data_point_weight(0), 1.0);
    EXPECT_EQ(data.data_point_weight(2), 3.0);
    EXPECT_EQ(data.data_point_weight(3), 0.5);

    // A set without value fails on read; the other reads still answer.
    data.set_data_value(top, 10.0);
    // Point 2 belongs to base, which has no value yet, while point 3 in top already reads 10.
    EXPECT_THROW(data.data_point_value(2), std::out_of_range);
    EXPECT_THROW(data.data_value_from_uuid(base), std::out_of_range);
    EXPECT_EQ(data.data_point_value(3), 10.0);

    // The last value wins for every point of the set, old and new.
    data.set_data_value(top, -4.0);
    data.set_data_value(base, 2.0);
    EXPECT_EQ(data.data_point_value(0), -4.0);
    EXPECT_EQ(data.data_point_value(3), -4.0);
    EXPECT_EQ(data.data_point_value(2), 2.0);
    EXPECT_EQ(data.data_value_from_uuid(top), -4.0);
}

TEST(ImplicitDataManager, MoveTakesThePointsOver) {
    ImplicitDataManager<3> data;
    const uuid set;
    auto points = PointSet<3>::create();
    PointSetBuilder<3>::create(*points)->create_point(Point<3>{{1, 2, 3}});
    data.add_data_pointset(set, *points, 2.0);
    data.set_data_value(set, 7.0);
    ImplicitDataManager<3> moved(std::move(data));
    ASSERT_EQ(moved.nb_data_points(), 1u);
    EXPECT_EQ(moved.data_point_value(0), 7.0);
    // With one point of value 7, the mean read through the base class is 7 as well.
    EXPECT_EQ(moved.data_points_mean_value(), 7.0);
}

}  // namespace
}  // namespace lithra
