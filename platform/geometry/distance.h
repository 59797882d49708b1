// distance.h: Euclidean distances from a point to a point, a segment or a
// triangle, with the nearest point of the element.
//
//   double d = point_point_distance(p, q);
//   auto [distance, nearest] = point_segment_distance(p, segment);
//   std::tie(distance, nearest) = point_triangle_distance(p, triangle);
//
// Distances are measurements, not decisions: they are computed in double
// precision and may be off by a few ulps. The one decision made here, whether
// a 2D point lies on a triangle, is exact (point_position.h) so that the
// distance is 0 exactly when the predicates say the point is on it. Among
// equally near parts of an element the first in local order wins, so the
// nearest point is deterministic. Degenerate elements are measured as the
// set of points they cover (a zero-length segment is its vertex, a flat
// triangle the union of its edges). Non-finite coordinates give a NaN or
// infinite distance; nothing throws.
#pragma once

#include <tuple>

#include "platform/geometry/segment.h"
#include "platform/geometry/triangle.h"

namespace lithra {

template <index_t dimension>
double point_point_distance(const Point<dimension>& point0,
                            const Point<dimension>& point1);

// point_segment_distance: (distance, nearest point of the segment). The
// nearest point is one of the segment's vertices, bit for bit, when the
// projection of `point` falls at or beyond that end.
template <index_t dimension>
std::tuple<double, Point<dimension>> point_segment_distance(
    const Point<dimension>& point, const Segment<dimension>& segment);

// point_triangle_distance: (distance, nearest point of the closed
// triangle). In 2D a point inside or on the triangle gives (0, point).
template <index_t dimension>
std::tuple<double, Point<dimension>> point_triangle_distance(
    const Point<dimension>& point, const Triangle<dimension>& triangle);

}  // namespace lithra
