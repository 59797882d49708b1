/*
 * Table-driven tests of the point-position functions: each case lists an element, a point and the
 * expected Position code, and a failing case prints the coordinates. The shared points a2, b2, c2
 * and a3, b3, c3 lie exactly on one line in doubles, so they check that the predicates are exact.
 * `above` nudges a point one ulp off that line to check the other side. Each element kind is tried
 * in both orientations and in its degenerate forms.
 */
#include "platform/geometry/point_position.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace {

using P2 = Point<2>;
using P3 = Point<3>;

// Exactly collinear in doubles (each point is a power-of-two multiple of the
// first), though a floating-point cross product of them is not zero.
const P2 a2{{0.1, 0.3}}, b2{{0.2, 0.6}}, c2{{0.4, 1.2}};
const P3 a3{{0.1, 0.3, 0.7}}, b3{{0.2, 0.6, 1.4}}, c3{{0.4, 1.2, 2.8}};

// Moves one coordinate up by one ulp toward 10.0; every coordinate nudged here is below 10, so the
// step is always upward.
template <index_t dimension>
Point<dimension> above(const Point<dimension>& point, local_index_t axis) {
    Point<dimension> result = point;
    result.set_value(axis, std::nextafter(point.value(axis), 10.0));
    return result;
}

TEST(PointPosition, Segment) {
    struct Case2 {
        Segment<2> segment;
        P2 point;
        Position expected;
    };
    // The case {c2, a2} with point a2 checks that vertex codes follow the segment's vertex order,
    // not the coordinates.
    const Case2 cases2[] = {
        {{a2, c2}, b2, Position::inside},
        {{a2, c2}, a2, Position::vertex0},
        {{a2, c2}, c2, Position::vertex1},
        {{c2, a2}, a2, Position::vertex1},
        {{a2, b2}, c2, Position::outside},  // on the line, beyond the end
        {{a2, c2}, above(b2, 1), Position::outside},
        {{P2{{1, 1}}, P2{{1, 1}}}, P2{{1, 1}}, Position::vertex0},
        {{P2{{1, 1}}, P2{{1, 1}}}, P2{{2, 2}}, Position::outside},
    };
    for (const auto& c : cases2) {
        EXPECT_EQ(point_segment_position(c.point, c.segment), c.expected)
            << c.point.string() << " on " << c.segment.vertex(0).string() << " - "
            << c.segment.vertex(1).string();
    }
    struct Case3 {
        Segment<3> segment;
        P3 point;
        Position expected;
    };
    const Case3 cases3[] = {
        {{a3, c3}, b3, Position::inside},
        {{a3, c3}, c3, Position::vertex1},
        {{a3, b3}, c3, Position::outside},
        {{a3, c3}, above(b3, 2), Position::outside},
    };
    for (const auto& c : cases3) {
        EXPECT_EQ(point_segment_position(c.point, c.segment), c.expected)
            << c.point.string();
    }
}

TEST(PointPosition, Triangle2D) {
    // Same vertices as ccw in clockwise order, so inside and edge codes are tested with a negative
    // interior sign. Its edge 0 runs from (0,0) to (0,4), which is why (0,2) is edge0.
    const Triangle<2> ccw{P2{{0, 0}}, P2{{4, 0}}, P2{{0, 4}}};
    const Triangle<2> cw{P2{{0, 0}}, P2{{0, 4}}, P2{{4, 0}}};
    const Triangle<2> slim{a2, c2, P2{{1, 0}}};  // b2 lies exactly on edge 0
    // Collinear vertices with vertex 2 between the others: edge 0 spans (0,0) to (2,0), so every
    // point strictly between them reports edge0 before edge1 or edge2.
    const Triangle<2> flat{P2{{0, 0}}, P2{{2, 0}}, P2{{1, 0}}};
    // Vertices 0 and 1 coincide, so edge 0 has zero length and vertex0 wins for the origin; (1,1)
    // is inside edge 1, from (0,0) to (2,2).
    const Triangle<2> repeated{P2{{0, 0}}, P2{{0, 0}}, P2{{2, 2}}};
    struct Case {
        const Triangle<2>& triangle;
        P2 point;
        Position expected;
    };
    const Case cases[] = {
        {ccw, P2{{1, 1}}, Position::inside},
        {ccw, P2{{0, 0}}, Position::vertex0},
        {ccw, P2{{4, 0}}, Position::vertex1},
        {ccw, P2{{0, 4}}, Position::vertex2},
        {ccw, P2{{2, 0}}, Position::edge0},
        {ccw, P2{{2, 2}}, Position::edge1},
        {ccw, P2{{0, 2}}, Position::edge2},
        {ccw, P2{{5, 0}}, Position::outside},  // on edge 0's line
        {ccw, P2{{3, 3}}, Position::outside},
        {cw, P2{{1, 1}}, Position::inside},
        {cw, P2{{0, 2}}, Position::edge0},
        {cw, P2{{2, 2}}, Position::edge1},
        {slim, b2, Position::edge0},
        {slim, above(b2, 1), Position::outside},
        {flat, P2{{1, 0}}, Position::vertex2},
        {flat, P2{{0.5, 0}}, Position::edge0},  // also inside edge 2: first wins
        {flat, P2{{1.5, 0}}, Position::edge0},
        {flat, P2{{3, 0}}, Position::outside},
        {flat, P2{{1, 1}}, Position::outside},
        {repeated, P2{{0, 0}}, Position::vertex0},
        {repeated, P2{{1, 1}}, Position::edge1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(point_triangle_position(c.point, c.triangle), c.expected)
            << c.point.string() << " in " << c.triangle.vertex(0).string() << ", "
            << c.triangle.vertex(1).string() << ", " << c.triangle.vertex(2).string();
    }
}

TEST(PointPosition, Triangle3D) {
    // Parallel to the xy plane at height 1, so (1,1,2) is off the plane and outside even though it
    // lies above the interior.
    const Triangle<3> level{P3{{0, 0, 1}}, P3{{4, 0, 1}}, P3{{0, 4, 1}}};
    // Slanted through the x axis; b3-like point (0.2, 0.6, 1.4) is exactly on
    // edge 0 from the origin to (0.4, 1.2, 2.8).
    const Triangle<3> slanted{P3{{0, 0, 0}}, P3{{0.4, 1.2, 2.8}}, P3{{1, 0, 0}}};
    // Collinear in 3D, so it takes the flat path; (1,1,0) is off that line and outside.
    const Triangle<3> flat{P3{{0, 0, 0}}, P3{{1, 1, 1}}, P3{{2, 2, 2}}};
    struct Case {
        const Triangle<3>& triangle;
        P3 point;
        Position expected;
    };
    const Case cases[] = {
        {level, P3{{1, 1, 1}}, Position::inside},
        {level, P3{{1, 1, 2}}, Position::outside},
        {level, P3{{2, 2, 1}}, Position::edge1},
        {level, P3{{0, 4, 1}}, Position::vertex2},
        {level, P3{{5, 0, 1}}, Position::outside},
        {slanted, P3{{0.2, 0.6, 1.4}}, Position::edge0},
        {slanted, above(P3{{0.2, 0.6, 1.4}}, 2), Position::outside},
        {flat, P3{{0.5, 0.5, 0.5}}, Position::edge0},
        {flat, P3{{1.5, 1.5, 1.5}}, Position::edge1},
        {flat, P3{{1, 1, 0}}, Position::outside},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(point_triangle_position(c.point, c.triangle), c.expected)
            << c.point.string();
    }
}

TEST(PointPosition, Tetrahedron) {
    // Positive volume by the right-hand rule: vertices 1, 2 and 3 lie on the x, y and z axes.
    const Tetrahedron positive{P3{{0, 0, 0}}, P3{{1, 0, 0}}, P3{{0, 1, 0}},
                               P3{{0, 0, 1}}};
    // Vertices 2 and 3 of positive swapped, giving negative volume; (0,1,0) is now vertex 3, so
    // (0,0.5,0) becomes edge03.
    const Tetrahedron negative{P3{{0, 0, 0}}, P3{{1, 0, 0}}, P3{{0, 0, 1}},
                               P3{{0, 1, 0}}};
    // All four vertices at z = 0, a flat tetrahedron. Edge 03 is the diagonal from (0,0,0) to
    // (2,2,0), and (0.5,0.2,0) lies only in the triangle of vertices 0, 1 and 3, facet 2.
    const Tetrahedron square{P3{{0, 0, 0}}, P3{{2, 0, 0}}, P3{{0, 2, 0}}, P3{{2, 2, 0}}};
    struct Case {
        const Tetrahedron& tetrahedron;
        P3 point;
        Position expected;
    };
    const Case cases[] = {
        {positive, P3{{0.1, 0.1, 0.1}}, Position::inside},
        {positive, P3{{0, 0, 0}}, Position::vertex0},
        {positive, P3{{0, 0, 1}}, Position::vertex3},
        {positive, P3{{0.5, 0, 0}}, Position::edge01},
        {positive, P3{{0, 0.5, 0}}, Position::edge02},
        {positive, P3{{0, 0, 0.5}}, Position::edge03},
        {positive, P3{{0.5, 0.5, 0}}, Position::edge12},
        {positive, P3{{0.5, 0, 0.5}}, Position::edge13},
        {positive, P3{{0, 0.5, 0.5}}, Position::edge23},
        {positive, P3{{0.25, 0.25, 0.5}}, Position::facet0},
        {positive, P3{{0, 0.2, 0.2}}, Position::facet1},
        {positive, P3{{0.2, 0, 0.2}}, Position::facet2},
        {positive, P3{{0.2, 0.2, 0}}, Position::facet3},
        {positive, P3{{0, 2, 0}}, Position::outside},  // on two facet planes
        {positive, P3{{-0.1, 0.1, 0.1}}, Position::outside},
        {negative, P3{{0.1, 0.1, 0.1}}, Position::inside},
        {negative, P3{{0, 0.5, 0}}, Position::edge03},
        {negative, P3{{0.2, 0.2, 0}}, Position::facet2},
        {square, P3{{2, 2, 0}}, Position::vertex3},
        {square, P3{{1, 1, 0}}, Position::edge03},
        {square, P3{{0.5, 0.2, 0}}, Position::facet2},
        {square, P3{{1, 1, 1}}, Position::outside},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(point_tetrahedron_position(c.point, c.tetrahedron), c.expected)
            << c.point.string();
    }
}

// Non-finite coordinates throw whether they are in the point or in the element.
TEST(PointPosition, NonFiniteCoordinateThrows) {
    const P2 nan{{std::nan(""), 0}};
    EXPECT_THROW(point_segment_position(nan, Segment<2>{P2{{0, 0}}, P2{{1, 0}}}),
                 QuarzelException);
    EXPECT_THROW(
        point_triangle_position(P2{{0.5, 0.5}}, Triangle<2>{P2{{0, 0}}, nan, P2{{0, 1}}}),
        QuarzelException);
}

}  // namespace
}  // namespace lithra
