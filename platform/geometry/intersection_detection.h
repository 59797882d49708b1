// intersection_detection.h: exact detection of the contact between two
// segments (2D) or a segment and a triangle (3D), with its position on each.
//
//   auto [on_first, on_second] = segment_segment_intersection_detection(s, t);
//   if (on_first == Position::inside && on_second == Position::vertex1) {
//       // s crosses t's second end strictly between its own ends
//   }
//   auto [on_segment, on_triangle] = segment_triangle_intersection_detection(s, tri);
//
// The result is always a pair: the position of the contact on the first
// element given, then on the second, with the codes of position.h. No
// contact gives (outside, outside). When the elements meet along more than
// one point the pair is (parallel, parallel). Decisions are exact on the
// double inputs.
//
// Degenerate elements:
// - a zero-length segment is a point at its vertex0: its contact is
//   reported as vertex0 on it, with the point's position on the other element
//   (see point_position.h), and two equal points give (vertex0, vertex0);
// - collinear segments that share exactly one point (end to end) give the
//   vertex codes of that point, not parallel;
// - a flat triangle (collinear or repeated vertices) has no plane to cross:
//   any segment gives (outside, outside).
// Every function throws QuarzelException if a coordinate is not finite.
#pragma once

#include <utility>

#include "platform/geometry/position.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/triangle.h"

namespace lithra {

// segment_segment_intersection_detection: each position is outside, inside,
// vertex0, vertex1 or parallel (collinear segments overlapping along more
// than a point).
std::pair<Position, Position> segment_segment_intersection_detection(
    const Segment<2>& first, const Segment<2>& second);

// segment_triangle_intersection_detection: position on the segment (outside,
// inside, vertex0, vertex1) and on the triangle (outside, inside, vertex0 to
// vertex2, edge0 to edge2). A segment lying in the triangle's plane gives
// (parallel, parallel) if it touches the closed triangle, (outside, outside)
// otherwise.
std::pair<Position, Position> segment_triangle_intersection_detection(
    const Segment<3>& segment, const Triangle<3>& triangle);

}  // namespace lithra
