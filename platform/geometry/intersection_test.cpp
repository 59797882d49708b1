#include "platform/geometry/intersection.h"

#include <gtest/gtest.h>

namespace lithra {
namespace {

using P2 = Point<2>;

TEST(SegmentSegmentIntersection, PointOrNothing) {
    const auto cross = segment_segment_intersection(Segment<2>{P2{{0, 0}}, P2{{1, 1}}},
                                                    Segment<2>{P2{{0, 1}}, P2{{1, 0}}});
    ASSERT_TRUE(cross);
    EXPECT_EQ(*cross, (P2{{0.5, 0.5}}));
    // y = 1/3 is not a double: the result is its correctly rounded value.
    const auto third = segment_segment_intersection(Segment<2>{P2{{0, 0}}, P2{{3, 1}}},
                                                    Segment<2>{P2{{1, -1}}, P2{{1, 1}}});
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, (P2{{1, 1.0 / 3.0}}));
    // A contact at an end is that end, bit for bit.
    const P2 end{{0.2, 0.6}};
    const auto touching = segment_segment_intersection(
        Segment<2>{P2{{0.1, 0.3}}, P2{{0.4, 1.2}}}, Segment<2>{end, P2{{1, 0}}});
    ASSERT_TRUE(touching);
    EXPECT_EQ(*touching, end);
    EXPECT_FALSE(segment_segment_intersection(Segment<2>{P2{{0, 0}}, P2{{2, 0}}},
                                              Segment<2>{P2{{1, 0}}, P2{{3, 0}}}));
    EXPECT_FALSE(segment_segment_intersection(Segment<2>{P2{{0, 0}}, P2{{1, 0}}},
                                              Segment<2>{P2{{0, 1}}, P2{{1, 1}}}));
}

}  // namespace
}  // namespace lithra
