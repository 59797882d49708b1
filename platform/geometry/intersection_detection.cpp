/*
 * Decides exactly whether two 2D segments meet, or a 3D segment and a triangle meet, and reports
 * where the contact lies on each as a pair of Position codes. Both public functions first handle
 * degenerate input, namely zero-length segments and flat triangles. They then use the signs of
 * exact orientation predicates. When all the signs are zero, the case goes to collinear_detection
 * or coplanar_detection. Equal nonzero signs mean one element stays on one side of the other. The
 * remaining signs pick out an end, a vertex, an edge or the interior. coplanar_detection projects
 * the segment and triangle to 2D and reuses segment_segment_intersection_detection on each
 * triangle edge.
 */
#include "platform/geometry/intersection_detection.h"

#include <array>

#include "platform/geometry/detail/exact_predicates.h"
#include "platform/geometry/detail/position_from_sides.h"
#include "platform/geometry/point_position.h"

namespace lithra {
namespace {

// These are the two shared results: no contact, and contact along more than one point.
const std::pair<Position, Position> no_contact{Position::outside, Position::outside};
const std::pair<Position, Position> overlap{Position::parallel, Position::parallel};

template <index_t dimension>
bool is_zero_length(const Segment<dimension>& segment) {
    return segment.vertex(0) == segment.vertex(1);
}

// Both segments have distinct ends and lie on one line.
std::pair<Position, Position> collinear_detection(const Segment<2>& first,
                                                  const Segment<2>& second) {
    // Each end of one segment is classified against the other segment with point_segment_position.
    std::array<Position, 2> second_ends_on_first;
    std::array<Position, 2> first_ends_on_second;
    for (local_index_t v = 0; v < 2; ++v) {
        second_ends_on_first[v] = point_segment_position(second.vertex(v), first);
        first_ends_on_second[v] = point_segment_position(first.vertex(v), second);
    }
    // An end strictly inside the other segment means a shared stretch, and
    // so does sharing both ends.
    for (local_index_t v = 0; v < 2; ++v) {
        // For example, with (0,0)-(2,0) and (1,0)-(3,0), the point (1,0) is strictly inside the
        // first segment, so the result is overlap.
        if (second_ends_on_first[v] == Position::inside ||
            first_ends_on_second[v] == Position::inside) {
            return overlap;
        }
    }
    // Here both ends of second lie on the closed first segment, but neither is strictly inside it.
    // Since second has distinct ends, they are first's two ends, as with (0,0)-(2,0) and
    // (2,0)-(0,0).
    if (second_ends_on_first[0] != Position::outside &&
        second_ends_on_first[1] != Position::outside) {
        return overlap;
    }
    // Otherwise at most one end is shared, end to end.
    for (local_index_t v = 0; v < 2; ++v) {
        // Only a single shared end can remain. Its code on first comes from v, and its code on
        // second is the one already computed. With (0,0)-(1,0) and (1,0)-(2,0), the end (1,0) is
        // first's end 1 and second's vertex0, giving (vertex1, vertex0).
        if (first_ends_on_second[v] != Position::outside) {
            return {vertex_position(v), first_ends_on_second[v]};
        }
    }
    return no_contact;
}

// Drops one axis. When the triangle projects to a non-flat 2D triangle, the
// projection is one-to-one on its plane, so coplanar points keep their
// exact relative positions.
Point<2> project(const Point<3>& point, local_index_t dropped_axis) {
    // u and v are the two axes that are kept, in increasing order. Dropping axis 0 keeps (1,2),
    // dropping axis 1 keeps (0,2), and dropping axis 2 keeps (0,1).
    const local_index_t u = dropped_axis == 0 ? 1 : 0;
    const local_index_t v = dropped_axis == 2 ? 1 : 2;
    return Point<2>{{point.value(u), point.value(v)}};
}

// The segment has distinct ends, both in the plane of the non-flat triangle.
std::pair<Position, Position> coplanar_detection(const Segment<3>& segment,
                                                 const Triangle<3>& triangle) {
    // This picks the first axis whose removal leaves a projected triangle with nonzero
    // orientation.
    local_index_t dropped_axis = 0;
    for (; dropped_axis < 3; ++dropped_axis) {
        if (detail::exact_orientation_2d(project(triangle.vertex(0), dropped_axis),
                                         project(triangle.vertex(1), dropped_axis),
                                         project(triangle.vertex(2), dropped_axis)) !=
            Side::zero) {
            break;
        }
    }
    if (dropped_axis == 3)
        return no_contact;  // unreachable for a non-flat triangle
    const auto flat = [dropped_axis](const Point<3>& point) {
        return project(point, dropped_axis);
    };
    const Triangle<2> triangle2d{flat(triangle.vertex(0)), flat(triangle.vertex(1)),
                                 flat(triangle.vertex(2))};
    const Segment<2> segment2d{flat(segment.vertex(0)), flat(segment.vertex(1))};
    // If an end lies inside or on the closed triangle, the coplanar segment touches it. That is
    // reported as overlap even when the contact is a single point.
    for (local_index_t v = 0; v < 2; ++v) {
        if (point_triangle_position(segment2d.vertex(v), triangle2d) !=
            Position::outside) {
            return overlap;
        }
    }
    // With both ends outside, the segment can only meet the triangle by meeting an edge. Edge k
    // joins vertices k and (k+1) mod 3, and any non-outside result, including parallel, counts as
    // overlap.
    for (local_index_t k = 0; k < 3; ++k) {
        const Segment<2> edge{triangle2d.vertex(k), triangle2d.vertex((k + 1) % 3)};
        if (segment_segment_intersection_detection(segment2d, edge).first !=
            Position::outside) {
            return overlap;
        }
    }
    return no_contact;
}

}  // namespace

std::pair<Position, Position> segment_segment_intersection_detection(
    const Segment<2>& first, const Segment<2>& second) {
    // A zero-length segment is treated as the point at its vertex0. The first segment is tested
    // before the second.
    if (is_zero_length(first)) {
        const Position on_second = point_segment_position(first.vertex(0), second);
        return on_second == Position::outside
                   ? no_contact
                   : std::make_pair(Position::vertex0, on_second);
    }
    if (is_zero_length(second)) {
        const Position on_first = point_segment_position(second.vertex(0), first);
        return on_first == Position::outside
                   ? no_contact
                   : std::make_pair(on_first, Position::vertex0);
    }
    const auto& a = first.vertex(0);
    const auto& b = first.vertex(1);
    const auto& c = second.vertex(0);
    const auto& d = second.vertex(1);
    // c_side and d_side are the sides of c and d relative to the line through a and b.
    const Side c_side = detail::exact_orientation_2d(a, b, c);
    const Side d_side = detail::exact_orientation_2d(a, b, d);
    if (c_side == Side::zero && d_side == Side::zero) {
        return collinear_detection(first, second);
    }
    const Side a_side = detail::exact_orientation_2d(c, d, a);
    const Side b_side = detail::exact_orientation_2d(c, d, b);
    // A zero side is excluded here, so an end lying on the other segment's line is not ruled out.
    if ((c_side != Side::zero && c_side == d_side) ||
        (a_side != Side::zero && a_side == b_side)) {
        return no_contact;
    }
    // The lines cross at one point; an end on the other segment's line is
    // that point.
    const Position on_first = a_side == Side::zero   ? Position::vertex0
                              : b_side == Side::zero ? Position::vertex1
                                                     : Position::inside;
    const Position on_second = c_side == Side::zero   ? Position::vertex0
                               : d_side == Side::zero ? Position::vertex1
                                                      : Position::inside;
    return {on_first, on_second};
}

std::pair<Position, Position> segment_triangle_intersection_detection(
    const Segment<3>& segment, const Triangle<3>& triangle) {
    const auto& a = triangle.vertex(0);
    const auto& b = triangle.vertex(1);
    const auto& c = triangle.vertex(2);
    // A flat triangle is rejected before the zero-length test, so even a point lying on it gives
    // no contact.
    if (detail::exact_collinear_3d(a, b, c))
        return no_contact;
    const auto& p = segment.vertex(0);
    const auto& q = segment.vertex(1);
    if (is_zero_length(segment)) {
        const Position on_triangle = point_triangle_position(p, triangle);
        return on_triangle == Position::outside
                   ? no_contact
                   : std::make_pair(Position::vertex0, on_triangle);
    }
    // p_side and q_side are the sides of p and q relative to the triangle's plane.
    const Side p_side = detail::exact_orientation_3d(a, b, c, p);
    const Side q_side = detail::exact_orientation_3d(a, b, c, q);
    if (p_side == Side::zero && q_side == Side::zero) {
        return coplanar_detection(segment, triangle);
    }
    // If both sides are zero, the coplanar case has already returned, so equal sides here mean
    // both ends are strictly on one side of the plane.
    if (p_side == q_side)
        return no_contact;
    // Exactly one end lies in the plane, so the contact is that end. Its code on the segment is
    // vertex0 or vertex1, and its code on the triangle comes from point_triangle_position.
    if (p_side == Side::zero || q_side == Side::zero) {
        const local_index_t end = p_side == Side::zero ? 0 : 1;
        const Position on_triangle =
            point_triangle_position(segment.vertex(end), triangle);
        return on_triangle == Position::outside
                   ? no_contact
                   : std::make_pair(vertex_position(end), on_triangle);
    }
    // The segment crosses the plane strictly between its ends. Its line
    // meets the triangle where it turns the same way around every edge:
    // the side of edge k is the orientation of (p, q, edge k).
    std::array<Side, 3> sides;
    Side interior = Side::zero;
    // interior keeps the first nonzero edge sign as the reference. The three signs and that
    // reference are then passed to triangle_position_from_edge_sides, which returns the code on
    // the triangle.
    for (local_index_t k = 0; k < 3; ++k) {
        sides[k] = detail::exact_orientation_3d(p, q, triangle.vertex(k),
                                                triangle.vertex((k + 1) % 3));
        if (interior == Side::zero)
            interior = sides[k];
    }
    const Position on_triangle =
        detail::triangle_position_from_edge_sides(sides, interior);
    // The plane is crossed strictly between the ends, so the position on the segment is always
    // inside.
    return on_triangle == Position::outside
               ? no_contact
               : std::make_pair(Position::inside, on_triangle);
}

}  // namespace lithra
