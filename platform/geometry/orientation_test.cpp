/*
 * Checks the sign convention shared by orientations, segment sides and triangle normals, and
 * exactness on inputs where a floating-point determinant would give the wrong sign. It also covers
 * degenerate elements and non-finite coordinates.
 */
#include "platform/geometry/orientation.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace {

using P2 = Point<2>;
using P3 = Point<3>;

// The side convention must agree between orientation, segment sides and
// triangle normals, since callers mix them.
TEST(Orientation, SideConvention) {
    // (0,0), (1,0), (0,1) turn counter-clockwise; swapping the last two flips the sign.
    EXPECT_EQ(orientation_2d(P2{{0, 0}}, P2{{1, 0}}, P2{{0, 1}}), Side::positive);
    EXPECT_EQ(orientation_2d(P2{{0, 0}}, P2{{0, 1}}, P2{{1, 0}}), Side::negative);
    const Segment<2> east{P2{{0, 0}}, P2{{1, 0}}};
    EXPECT_EQ(point_side_to_segment(P2{{5, 1}}, east), Side::positive);
    EXPECT_EQ(point_side_to_segment(P2{{5, -1}}, east), Side::negative);
    EXPECT_EQ(point_side_to_segment(P2{{5, 0}}, east), Side::zero);

    // Counter-clockwise seen from +z, so its normal is +z and points above it are positive.
    const Triangle<3> ground{P3{{0, 0, 0}}, P3{{1, 0, 0}}, P3{{0, 1, 0}}};
    EXPECT_EQ(ground.normal(), (Vector<3>{{0, 0, 1}}));
    EXPECT_EQ(point_side_to_triangle(P3{{9, 9, 1}}, ground), Side::positive);
    EXPECT_EQ(point_side_to_triangle(P3{{9, 9, -1}}, ground), Side::negative);
    EXPECT_EQ(point_side_to_triangle(P3{{9, 9, 0}}, ground), Side::zero);
    EXPECT_EQ(orientation_3d(P3{{0, 0, 0}}, P3{{1, 0, 0}}, P3{{0, 1, 0}}, P3{{0, 0, 1}}),
              Side::positive);
}

TEST(Orientation, ExactOnNearlyDegenerateInput) {
    // Exactly collinear in doubles, but a floating-point determinant is not
    // zero; one ulp off the line must be seen on the correct side.
    const P2 a{{0.1, 0.3}}, b{{0.2, 0.6}}, c{{0.4, 1.2}};
    // b lies between a and c and is passed last, so this tests b against the line a->c.
    EXPECT_EQ(orientation_2d(a, c, b), Side::zero);
    // Raising b's y by one ulp puts it left of a->c, which runs up and to the right.
    EXPECT_EQ(orientation_2d(a, c, P2{{0.2, std::nextafter(0.6, 1.0)}}), Side::positive);
    EXPECT_EQ(orientation_2d(a, c, P2{{0.2, std::nextafter(0.6, 0.0)}}), Side::negative);
    const P3 o{{0, 0, 0}}, x{{1, 0, 0}}, slanted{{0.4, 1.2, 2.8}};
    EXPECT_EQ(orientation_3d(o, slanted, x, P3{{0.2, 0.6, 1.4}}), Side::zero);
    // Compared with a point clearly off the plane rather than a fixed sign, so the test does not
    // depend on which way the slanted plane's normal faces.
    EXPECT_EQ(orientation_3d(o, slanted, x, P3{{0.2, 0.6, std::nextafter(1.4, 2.0)}}),
              orientation_3d(o, slanted, x, P3{{0.2, 0.6, 2.0}}));
    // Huge coordinates overflow the floating-point filter, not the answer.
    EXPECT_EQ(orientation_2d(P2{{0, 0}}, P2{{1e300, 1e300}}, P2{{-1e300, 1e300}}),
              Side::positive);
}

TEST(Orientation, DegenerateAndInvalidInput) {
    EXPECT_EQ(point_side_to_segment(P2{{1, 1}}, Segment<2>{P2{{0, 0}}, P2{{0, 0}}}),
              Side::zero);
    // (0,0,0), (1,1,1), (2,2,2) are collinear, so the triangle is flat and the answer is zero.
    EXPECT_EQ(
        point_side_to_triangle(P3{{0, 0, 1}},
                               Triangle<3>{P3{{0, 0, 0}}, P3{{1, 1, 1}}, P3{{2, 2, 2}}}),
        Side::zero);
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite coordinate in b and a NaN coordinate in d both throw.
    EXPECT_THROW(orientation_2d(P2{{0, 0}}, P2{{inf, 0}}, P2{{0, 1}}), QuarzelException);
    EXPECT_THROW(orientation_3d(P3{{0, 0, 0}}, P3{{1, 0, 0}}, P3{{0, 1, 0}},
                                P3{{0, 0, std::nan("")}}),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
