/*
 * Exposes the exact orientation predicates of detail/exact_predicates.h under public names. The
 * segment and triangle forms pass the element's vertices first and the point last, so their sign
 * follows the same convention as orientation_2d and orientation_3d.
 */
#include "platform/geometry/orientation.h"

#include "platform/geometry/detail/exact_predicates.h"

namespace lithra {

Side orientation_2d(const Point<2>& a, const Point<2>& b, const Point<2>& c) {
    return detail::exact_orientation_2d(a, b, c);
}

Side orientation_3d(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                    const Point<3>& d) {
    return detail::exact_orientation_3d(a, b, c, d);
}

Side point_side_to_segment(const Point<2>& point, const Segment<2>& segment) {
    return detail::exact_orientation_2d(segment.vertex(0), segment.vertex(1), point);
}

Side point_side_to_triangle(const Point<3>& point, const Triangle<3>& triangle) {
    return detail::exact_orientation_3d(triangle.vertex(0), triangle.vertex(1),
                                        triangle.vertex(2), point);
}

}  // namespace lithra
