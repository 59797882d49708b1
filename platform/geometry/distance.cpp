/*
 * Computes Euclidean distances and nearest points from a point to points, segments and triangles
 * in double precision. Triangle distance first takes the nearest point over the three edges. In 2D
 * it then replaces that with the point itself when the exact location test says the point is not
 * outside; in 3D it takes the orthogonal projection instead when that falls inside and is strictly
 * nearer. Segment distance clamps the projection parameter so that end points come back unchanged.
 */
#include "platform/geometry/distance.h"

#include <cmath>

#include <absl/types/optional.h>

#include "platform/geometry/point_position.h"

namespace lithra {
namespace {

// Lets point_triangle_distance skip the exact 2D location test for non-finite input, whose
// predicates throw on such values; the edge result then stands.
template <index_t dimension>
bool is_finite(const Triangle<dimension>& triangle, const Point<dimension>& point) {
    for (index_t axis = 0; axis < dimension; ++axis) {
        if (!std::isfinite(point.value(axis)))
            return false;
        for (local_index_t v = 0; v < 3; ++v) {
            if (!std::isfinite(triangle.vertex(v).value(axis)))
                return false;
        }
    }
    return true;
}

// Nearest point over the three edges, first edge on ties.
template <index_t dimension>
std::tuple<double, Point<dimension>> nearest_on_edges(
    const Point<dimension>& point, const Triangle<dimension>& triangle) {
    std::tuple<double, Point<dimension>> best = point_segment_distance(
        point, Segment<dimension>{triangle.vertex(0), triangle.vertex(1)});
    for (local_index_t k = 1; k < 3; ++k) {
        auto candidate = point_segment_distance(
            point, Segment<dimension>{triangle.vertex(k), triangle.vertex((k + 1) % 3)});
        // The strict comparison keeps the earlier edge on ties, in the order edge 0-1, 1-2, 2-0.
        if (std::get<0>(candidate) < std::get<0>(best))
            best = candidate;
    }
    return best;
}

// The orthogonal projection of `point` onto the triangle's plane, when it
// falls in the triangle (tested in floating point: near the border the
// nearest edge point is as close, so a wrong answer there costs nothing).
absl::optional<Point<3>> projection_inside(const Point<3>& point,
                                           const Triangle<3>& triangle) {
    const Vector<3> normal = triangle.normal();
    // A zero normal means a flat triangle, which is then measured by its edges alone.
    if (normal.length2() == 0)
        return absl::nullopt;
    const Vector<3> to_point{triangle.vertex(0), point};
    const Point<3> projected = point + normal * -normal.dot(to_point);
    for (local_index_t k = 0; k < 3; ++k) {
        const Point<3>& start = triangle.vertex(k);
        const Vector<3> edge{start, triangle.vertex((k + 1) % 3)};
        // A negative value puts the projection on the outer side of edge k; a projection exactly
        // on an edge line counts as inside.
        if (cross(edge, Vector<3>{start, projected}).dot(normal) < 0)
            return absl::nullopt;
    }
    return projected;
}

}  // namespace

template <index_t dimension>
double point_point_distance(const Point<dimension>& point0,
                            const Point<dimension>& point1) {
    return Vector<dimension>{point0, point1}.length();
}

template <index_t dimension>
std::tuple<double, Point<dimension>> point_segment_distance(
    const Point<dimension>& point, const Segment<dimension>& segment) {
    const Point<dimension>& start = segment.vertex(0);
    const Vector<dimension> direction = segment.direction();
    const double length2 = direction.length2();
    // along is the projection parameter, 0 at start and 1 at the end; a zero-length segment gets 0
    // and so measures to its start. Example: start (0, 0), end (2, 0) and point (1, 5) give along
    // 0.5, nearest (1, 0) and distance 5.
    const double along =
        length2 > 0 ? Vector<dimension>{start, point}.dot(direction) / length2 : 0;
    Point<dimension> nearest;
    // Written as !(along > 0) so a NaN also clamps to start.
    if (!(along > 0)) {
        nearest = start;
    } else if (along >= 1) {
        // Returning the vertex itself, rather than computing start + direction * 1, avoids
        // rounding and gives the end point bit for bit.
        nearest = segment.vertex(1);
    } else {
        nearest = start + direction * along;
    }
    return {point_point_distance(point, nearest), nearest};
}

template <index_t dimension>
std::tuple<double, Point<dimension>> point_triangle_distance(
    const Point<dimension>& point, const Triangle<dimension>& triangle) {
    auto best = nearest_on_edges(point, triangle);
    // Points outside are already handled by the edge result; only points inside or on the triangle
    // need the exact test, which makes them distance 0.
    if constexpr (dimension == 2) {
        if (is_finite(triangle, point) &&
            point_triangle_position(point, triangle) != Position::outside) {
            best = {0.0, point};
        }
    } else if (const auto projected = projection_inside(point, triangle)) {
        const double distance = point_point_distance(point, *projected);
        // The strict comparison keeps the edge point on ties, so the nearest point stays
        // deterministic.
        if (distance < std::get<0>(best))
            best = {distance, *projected};
    }
    return best;
}

template double point_point_distance<2>(const Point<2>&, const Point<2>&);
template double point_point_distance<3>(const Point<3>&, const Point<3>&);
template std::tuple<double, Point<2>> point_segment_distance<2>(const Point<2>&,
                                                                const Segment<2>&);
template std::tuple<double, Point<3>> point_segment_distance<3>(const Point<3>&,
                                                                const Segment<3>&);
template std::tuple<double, Point<2>> point_triangle_distance<2>(const Point<2>&,
                                                                 const Triangle<2>&);
template std::tuple<double, Point<3>> point_triangle_distance<3>(const Point<3>&,
                                                                 const Triangle<3>&);

}  // namespace lithra
