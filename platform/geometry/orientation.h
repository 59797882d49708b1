// orientation.h: exact orientation of points and side of a point relative to
// a segment (2D) or a triangle (3D).
//
//   Side s = orientation_2d(a, b, c);          // positive: a, b, c counter-clockwise
//   Side t = point_side_to_segment(p, Segment<2>{a, b});   // positive: p left of a->b
//   Side u = point_side_to_triangle(p, triangle);          // positive: normal side
//
// All answers are exact on the double inputs, so they are consistent with
// one another and with the position predicates (point_position.h). The side
// convention is the one of position.h. Every function throws
// QuarzelException if a coordinate is not finite.
#pragma once

#include "platform/geometry/position.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/triangle.h"

namespace lithra {

// orientation_2d: positive if a, b, c turn counter-clockwise (c left of the
// line from a to b), negative if clockwise, zero if collinear.
Side orientation_2d(const Point<2>& a, const Point<2>& b, const Point<2>& c);

// orientation_3d: positive if d lies on the side the normal of a, b, c points
// to (right-hand rule), negative on the other side, zero if coplanar. For a
// tetrahedron a, b, c, d it is the sign of its volume.
Side orientation_3d(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                    const Point<3>& d);

// point_side_to_segment: side of `point` relative to the line through the
// segment, directed from vertex 0 to vertex 1: positive on the left. A
// zero-length segment has no line: the answer is zero.
Side point_side_to_segment(const Point<2>& point, const Segment<2>& segment);

// point_side_to_triangle: side of `point` relative to the plane of the
// triangle: positive on the side of Triangle::normal(). A flat triangle has
// no plane: the answer is zero.
Side point_side_to_triangle(const Point<3>& point, const Triangle<3>& triangle);

}  // namespace lithra
