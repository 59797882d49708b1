/*
 * Grows a box from empty by points and by boxes, checks that adding an empty box changes nothing,
 * and checks that contains is closed at the max corner.
 */
#include <gtest/gtest.h>

#include "platform/geometry/bounding_box.h"

namespace lithra {
namespace {

TEST(BoundingBox, GrowsFromEmptyAndContainsItsClosedExtent) {
    BoundingBox<2> box;
    EXPECT_TRUE(box.is_empty());
    EXPECT_FALSE(box.contains(Point<2>{{0, 0}}));
    box.add_point(Point<2>{{0, 0}});
    box.add_point(Point<2>{{2, 1}});
    BoundingBox<2> other;
    other.add_point(Point<2>{{-1, 0.5}});
    box.add_box(other);
    // Without the is_empty guard in add_box, the empty box's +infinity min corner would stretch
    // max to +infinity.
    box.add_box(BoundingBox<2>{});
    EXPECT_EQ(box.min(), (Point<2>{{-1, 0}}));
    EXPECT_EQ(box.max(), (Point<2>{{2, 1}}));
    EXPECT_EQ(box.diagonal(), (Vector<2>{{3, 1}}));
    EXPECT_TRUE(box.contains(Point<2>{{2, 1}}));
    // A point just above max on y is outside.
    EXPECT_FALSE(box.contains(Point<2>{{2, 1.0000001}}));
}

}  // namespace
}  // namespace lithra
