/*
 * Checks the point-to-point, point-to-segment and point-to-triangle distance functions on
 * hand-worked 2D and 3D cases, including a zero-length segment and a flat triangle. The segment
 * and triangle queries return a (distance, nearest point) tuple, which expect_nearest unpacks and
 * checks, tagging each failure with the case name.
 */
#include "platform/geometry/distance.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lithra {
namespace {

using P2 = Point<2>;
using P3 = Point<3>;

// The distance must match to within a few ulps (EXPECT_DOUBLE_EQ), while each coordinate of the
// nearest point only has to be within an absolute 1e-12.
template <index_t dimension>
void expect_nearest(const std::tuple<double, Point<dimension>>& result, double distance,
                    const Point<dimension>& nearest, const char* name) {
    EXPECT_DOUBLE_EQ(std::get<0>(result), distance) << name;
    for (index_t axis = 0; axis < dimension; ++axis) {
        EXPECT_NEAR(std::get<1>(result).value(axis), nearest.value(axis), 1e-12) << name;
    }
}

TEST(Distance, PointToElements) {
    EXPECT_DOUBLE_EQ(point_point_distance(P2{{0, 0}}, P2{{3, 4}}), 5);
    EXPECT_DOUBLE_EQ(point_point_distance(P3{{1, 1, 1}}, P3{{1, 1, -1}}), 2);

    const Segment<2> segment{P2{{0, 0}}, P2{{2, 0}}};
    // Three positions against the segment from (0,0) to (2,0): above its interior, before its
    // start, and beyond its end. For (3,1), beyond the end, the nearest point is the end (2,0), at
    // distance sqrt(1 + 1).
    expect_nearest(point_segment_distance(P2{{1, 1}}, segment), 1, P2{{1, 0}}, "above");
    expect_nearest(point_segment_distance(P2{{-1, 0}}, segment), 1, P2{{0, 0}}, "before");
    expect_nearest(point_segment_distance(P2{{3, 1}}, segment), std::sqrt(2.0),
                   P2{{2, 0}}, "beyond");
    expect_nearest(point_segment_distance(P2{{3, 4}}, Segment<2>{P2{{0, 0}}, P2{{0, 0}}}),
                   5, P2{{0, 0}}, "zero length");
    // The point (1,2,2) drops to (1,0,0) on the x axis, so the distance is sqrt(2^2 + 2^2) =
    // sqrt(8).
    expect_nearest(
        point_segment_distance(P3{{1, 2, 2}}, Segment<3>{P3{{0, 0, 0}}, P3{{4, 0, 0}}}),
        std::sqrt(8.0), P3{{1, 0, 0}}, "3D");

    const Triangle<2> triangle2{P2{{0, 0}}, P2{{4, 0}}, P2{{0, 4}}};
    expect_nearest(point_triangle_distance(P2{{1, 1}}, triangle2), 0, P2{{1, 1}},
                   "inside");
    expect_nearest(point_triangle_distance(P2{{2, 2}}, triangle2), 0, P2{{2, 2}},
                   "on edge");
    // The edge from (4,0) to (0,4) lies on x + y = 4. The point (3,3) has its foot there at (2,2),
    // at distance sqrt(1 + 1).
    expect_nearest(point_triangle_distance(P2{{3, 3}}, triangle2), std::sqrt(2.0),
                   P2{{2, 2}}, "off edge");
    expect_nearest(point_triangle_distance(P2{{-1, -1}}, triangle2), std::sqrt(2.0),
                   P2{{0, 0}}, "off vertex");

    const Triangle<3> triangle3{P3{{0, 0, 0}}, P3{{4, 0, 0}}, P3{{0, 4, 0}}};
    expect_nearest(point_triangle_distance(P3{{1, 1, 2}}, triangle3), 2, P3{{1, 1, 0}},
                   "above face");
    // The point (3,3,-1) has (2,2,0) as its nearest point on the edge, at distance sqrt(1 + 1 + 1)
    // = sqrt(3).
    expect_nearest(point_triangle_distance(P3{{3, 3, -1}}, triangle3), std::sqrt(3.0),
                   P3{{2, 2, 0}}, "off edge 3D");
    expect_nearest(point_triangle_distance(P3{{-1, -1, 1}}, triangle3), std::sqrt(3.0),
                   P3{{0, 0, 0}}, "off vertex 3D");
    // All three vertices lie on the x axis, so the triangle has no area. The expected nearest
    // point is still (1.5,0,0), one unit below the query point.
    const Triangle<3> flat{P3{{0, 0, 0}}, P3{{2, 0, 0}}, P3{{1, 0, 0}}};
    expect_nearest(point_triangle_distance(P3{{1.5, 0, 1}}, flat), 1, P3{{1.5, 0, 0}},
                   "flat triangle");
}

}  // namespace
}  // namespace lithra
