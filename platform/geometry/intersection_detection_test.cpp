/*
 * Table-driven checks of both detection functions. Each case names two elements and the expected
 * pair of Position codes, and the whole pair is compared at once, with the case name in the
 * failure message. The cases cover proper crossings, contacts at ends, vertices and edges,
 * collinear and coplanar overlaps, zero-length segments, a flat triangle, and inputs where exact
 * arithmetic and floating point disagree.
 */
#include "platform/geometry/intersection_detection.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lithra {
namespace {

using P2 = Point<2>;
using P3 = Point<3>;
using Pair = std::pair<Position, Position>;
// These short aliases let each expected pair fit on its table row.
constexpr Position out = Position::outside;
constexpr Position in = Position::inside;
constexpr Position v0 = Position::vertex0;
constexpr Position v1 = Position::vertex1;
constexpr Position parallel = Position::parallel;

// s2 builds a 2D segment from four coordinates, in the order x0, y0, x1, y1.
Segment<2> s2(double x0, double y0, double x1, double y1) {
    return Segment<2>{P2{{x0, y0}}, P2{{x1, y1}}};
}
Segment<3> s3(P3 start, P3 end) {
    return Segment<3>{start, end};
}

TEST(SegmentSegmentIntersectionDetection, Cases) {
    struct Case {
        const char* name;
        Segment<2> first;
        Segment<2> second;
        Pair expected;
    };
    // In the one-ulp case, the end of the second segment is raised by one ulp off the first
    // segment, and a contact is no longer found. Collinear end-to-end segments give vertex codes,
    // while any shared stretch gives (parallel, parallel).
    const Case cases[] = {
        {"cross", s2(0, 0, 2, 2), s2(0, 2, 2, 0), {in, in}},
        {"T junction", s2(0, 0, 2, 0), s2(1, 0, 1, 2), {in, v0}},
        {"T junction swapped", s2(1, 2, 1, 0), s2(0, 0, 2, 0), {v1, in}},
        {"corner", s2(0, 0, 1, 1), s2(1, 1, 2, 0), {v1, v0}},
        {"apart", s2(0, 0, 1, 0), s2(0, 1, 1, 1), {out, out}},
        {"lines cross beyond", s2(0, 0, 1, 0), s2(2, -1, 2, 1), {out, out}},
        {"one line through other end", s2(0, 0, 1, 0), s2(2, 0, 2, 1), {out, out}},
        {"collinear overlap", s2(0, 0, 2, 0), s2(1, 0, 3, 0), {parallel, parallel}},
        {"collinear same", s2(0, 0, 2, 0), s2(2, 0, 0, 0), {parallel, parallel}},
        {"collinear contained", s2(0, 0, 3, 0), s2(1, 0, 2, 0), {parallel, parallel}},
        {"collinear end to end", s2(0, 0, 1, 0), s2(1, 0, 2, 0), {v1, v0}},
        {"collinear apart", s2(0, 0, 1, 0), s2(2, 0, 3, 0), {out, out}},
        // (0.2, 0.6) lies exactly on the first segment; floating point says no.
        {"exact T", s2(0.1, 0.3, 0.4, 1.2), s2(0.2, 0.6, 1, 0), {in, v0}},
        {"one ulp off T",
         s2(0.1, 0.3, 0.4, 1.2),
         s2(0.2, std::nextafter(0.6, 1.0), 0, 1),
         {out, out}},
        {"point on segment", s2(1, 0, 1, 0), s2(0, 0, 2, 0), {v0, in}},
        {"segment to point", s2(0, 0, 2, 0), s2(2, 0, 2, 0), {v1, v0}},
        {"equal points", s2(1, 1, 1, 1), s2(1, 1, 1, 1), {v0, v0}},
        {"point apart", s2(1, 1, 1, 1), s2(0, 0, 2, 0), {out, out}},
    };
    // Pairs are compared whole, so a wrong code on either element fails the case.
    for (const auto& c : cases) {
        EXPECT_EQ(segment_segment_intersection_detection(c.first, c.second), c.expected)
            << c.name;
    }
}

TEST(SegmentTriangleIntersectionDetection, Cases) {
    // ground lies in the plane z = 0. Its edge 0 is on the x axis from (0,0) to (4,0), edge 1 runs
    // along x + y = 4, and vertex 2 is (0,4).
    const Triangle<3> ground{P3{{0, 0, 0}}, P3{{4, 0, 0}}, P3{{0, 4, 0}}};
    // The plane z = 7/3 y through the x axis; its edge 0 holds (0.2, 0.6, 1.4)
    // exactly.
    const Triangle<3> slanted{P3{{0, 0, 0}}, P3{{0.4, 1.2, 2.8}}, P3{{1, 0, 0}}};
    // All of flat's vertices lie on the line y = x, so it has no plane and every segment misses
    // it.
    const Triangle<3> flat{P3{{0, 0, 0}}, P3{{1, 1, 0}}, P3{{2, 2, 0}}};
    struct Case {
        const char* name;
        Segment<3> segment;
        // The triangle is held by reference, so ground, slanted and flat must outlive the table,
        // as these locals declared above do.
        const Triangle<3>& triangle;
        Pair expected;
    };
    // A coplanar segment touching only a vertex still gives (parallel, parallel). A segment that
    // stops on the plane outside the triangle gives (outside, outside).
    const Case cases[] = {
        {"through interior", s3(P3{{1, 1, -1}}, P3{{1, 1, 1}}), ground, {in, in}},
        {"through vertex", s3(P3{{0, 0, -1}}, P3{{0, 0, 1}}), ground, {in, v0}},
        {"through edge 0",
         s3(P3{{2, 0, 1}}, P3{{2, 0, -1}}),
         ground,
         {in, Position::edge0}},
        {"through edge 1",
         s3(P3{{2, 2, -1}}, P3{{2, 2, 1}}),
         ground,
         {in, Position::edge1}},
        {"oblique through vertex 2",
         s3(P3{{-1, 3, -1}}, P3{{1, 5, 1}}),
         ground,
         {in, Position::vertex2}},
        {"misses", s3(P3{{5, 5, -1}}, P3{{5, 5, 1}}), ground, {out, out}},
        {"stops on it", s3(P3{{1, 1, 0}}, P3{{1, 1, 1}}), ground, {v0, in}},
        {"stops on its edge",
         s3(P3{{1, 1, 1}}, P3{{2, 0, 0}}),
         ground,
         {v1, Position::edge0}},
        {"stops on plane outside", s3(P3{{5, 5, 0}}, P3{{1, 1, 1}}), ground, {out, out}},
        {"one side", s3(P3{{1, 1, 1}}, P3{{1, 1, 2}}), ground, {out, out}},
        {"coplanar inside",
         s3(P3{{1, 1, 0}}, P3{{2, 1, 0}}),
         ground,
         {parallel, parallel}},
        {"coplanar across",
         s3(P3{{-1, 2, 0}}, P3{{5, 2, 0}}),
         ground,
         {parallel, parallel}},
        {"coplanar touching vertex",
         s3(P3{{4, 0, 0}}, P3{{5, 0, 0}}),
         ground,
         {parallel, parallel}},
        {"coplanar apart", s3(P3{{5, 5, 0}}, P3{{6, 6, 0}}), ground, {out, out}},
        {"exact edge crossing",
         s3(P3{{0.2, 0.6, 0}}, P3{{0.2, 0.6, 3}}),
         slanted,
         {in, Position::edge0}},
        {"zero length on it", s3(P3{{1, 1, 0}}, P3{{1, 1, 0}}), ground, {v0, in}},
        {"flat triangle", s3(P3{{1, 1, -1}}, P3{{1, 1, 1}}), flat, {out, out}},
    };
    // Each case is checked in turn, and a failure prints the case name.
    for (const auto& c : cases) {
        EXPECT_EQ(segment_triangle_intersection_detection(c.segment, c.triangle),
                  c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace lithra
