/*
 * Classifies a point against a segment, triangle or tetrahedron using only exact sign predicates,
 * so the results agree across elements that share vertices. Each function first tests the vertices
 * for exact equality. Degenerate elements then take a fallback that tries edges, and for
 * tetrahedra non-flat facets, in index order. Otherwise one side is computed per edge or facet,
 * and the detail helpers map those signs to a Position. 2D and 3D triangles share one template,
 * and overloads of are_collinear, edge_sides and is_off_plane supply the steps that differ by
 * dimension.
 */
#include "platform/geometry/point_position.h"

#include "platform/geometry/detail/exact_predicates.h"
#include "platform/geometry/detail/position_from_sides.h"

namespace lithra {
namespace {

// In 2D, collinear means zero orientation; three points in 3D have no single orientation, so 3D
// uses its own exact test.
bool are_collinear(const Point<2>& a, const Point<2>& b, const Point<2>& c) {
    return detail::exact_orientation_2d(a, b, c) == Side::zero;
}

bool are_collinear(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    return detail::exact_collinear_3d(a, b, c);
}

template <index_t dimension>
bool is_flat(const Triangle<dimension>& triangle) {
    return are_collinear(triangle.vertex(0), triangle.vertex(1), triangle.vertex(2));
}

// Edge k runs from vertex k to vertex k + 1 mod 3, so edge 2 runs from vertex 2 to vertex 0.
template <index_t dimension>
Segment<dimension> triangle_edge(const Triangle<dimension>& triangle, local_index_t k) {
    return Segment<dimension>{triangle.vertex(k), triangle.vertex((k + 1) % 3)};
}

// Sides of `point` relative to the three edge lines of a non-flat triangle,
// with the side such that a point strictly inside gets `interior` from all.
std::array<Side, 3> edge_sides(const Point<2>& point, const Triangle<2>& triangle,
                               Side& interior) {
    // The triangle's own orientation, never zero here since flat triangles are handled earlier. It
    // is negative for a clockwise triangle, whose interior is where all three edge tests are
    // negative.
    interior = detail::exact_orientation_2d(triangle.vertex(0), triangle.vertex(1),
                                            triangle.vertex(2));
    std::array<Side, 3> sides;
    for (local_index_t k = 0; k < 3; ++k) {
        sides[k] = detail::exact_orientation_2d(triangle.vertex(k),
                                                triangle.vertex((k + 1) % 3), point);
    }
    return sides;
}

// In 3D the point is known to be coplanar: the side is taken in the plane,
// relative to the vertex opposite each edge.
std::array<Side, 3> edge_sides(const Point<3>& point, const Triangle<3>& triangle,
                               Side& interior) {
    // Each edge's side is measured against the opposite vertex, so a point strictly inside gets
    // positive from all three, whatever the triangle's orientation.
    interior = Side::positive;
    std::array<Side, 3> sides;
    for (local_index_t k = 0; k < 3; ++k) {
        sides[k] = detail::exact_coplanar_orientation(
            triangle.vertex(k), triangle.vertex((k + 1) % 3),
            triangle.vertex((k + 2) % 3), point);
    }
    return sides;
}

// A 2D point always lies in its triangle's plane.
bool is_off_plane(const Point<2>&, const Triangle<2>&) {
    return false;
}

// A nonzero orientation of the three vertices and the point means the four are not coplanar.
bool is_off_plane(const Point<3>& point, const Triangle<3>& triangle) {
    return detail::exact_orientation_3d(triangle.vertex(0), triangle.vertex(1),
                                        triangle.vertex(2), point) != Side::zero;
}

// Coplanar vertices enclose no volume, so only vertices, edge interiors and interiors of non-flat
// facets can hold the point, and the first match in that order wins.
Position flat_tetrahedron_position(const Point<3>& point,
                                   const Tetrahedron& tetrahedron) {
    for (local_index_t v = 0; v < 4; ++v) {
        if (point == tetrahedron.vertex(v))
            return vertex_position(v);
    }
    // Edges are tried in Tetrahedron::edge_vertices order, so a point on two overlapping edges
    // gets the earlier one.
    for (local_index_t e = 0; e < 6; ++e) {
        const auto& ends = Tetrahedron::edge_vertices[e];
        const Segment<3> edge{tetrahedron.vertex(ends[0]), tetrahedron.vertex(ends[1])};
        if (point_segment_position(point, edge) == Position::inside) {
            return tetrahedron_edge_position(e);
        }
    }
    // Reached only when the point is on no vertex and inside no edge, so only a facet's interior
    // can still hold it.
    for (local_index_t f = 0; f < 4; ++f) {
        const Triangle<3> facet = tetrahedron.facet(f);
        if (!is_flat(facet) &&
            point_triangle_position(point, facet) == Position::inside) {
            return facet_position(f);
        }
    }
    return Position::outside;
}

}  // namespace

template <index_t dimension>
Position point_segment_position(const Point<dimension>& point,
                                const Segment<dimension>& segment) {
    const Point<dimension>& start = segment.vertex(0);
    const Point<dimension>& end = segment.vertex(1);
    // Vertices are checked first, so an endpoint answers vertex0 or vertex1, never inside; on a
    // zero-length segment a matching point gets vertex0.
    if (point == start)
        return Position::vertex0;
    if (point == end)
        return Position::vertex1;
    // Off the line, or with no line at all, the point is outside; a collinear point then only
    // needs its order along the line.
    if (start == end || !are_collinear(start, end, point))
        return Position::outside;
    // Inside only when the point lies strictly between start and end; a collinear point beyond an
    // end is outside.
    return detail::exact_collinear_are_ordered_along_line(start, point, end)
               ? Position::inside
               : Position::outside;
}

template <index_t dimension>
Position point_triangle_position(const Point<dimension>& point,
                                 const Triangle<dimension>& triangle) {
    for (local_index_t v = 0; v < 3; ++v) {
        if (point == triangle.vertex(v))
            return vertex_position(v);
    }
    // A flat triangle has no interior: only its edges can hold the point, and the first edge in
    // index order wins where edges overlap.
    if (is_flat(triangle)) {
        for (local_index_t k = 0; k < 3; ++k) {
            if (point_segment_position(point, triangle_edge(triangle, k)) ==
                Position::inside) {
                return triangle_edge_position(k);
            }
        }
        return Position::outside;
    }
    // A non-flat 3D triangle holds only coplanar points, and the 3D edge_sides relies on this
    // check having run.
    if (is_off_plane(point, triangle))
        return Position::outside;
    Side interior;
    const std::array<Side, 3> sides = edge_sides(point, triangle, interior);
    // For example, a point on edge 1 of a counter-clockwise triangle gets zero from edge 1 and
    // positive from the other two.
    return detail::triangle_position_from_edge_sides(sides, interior);
}

Position point_tetrahedron_position(const Point<3>& point,
                                    const Tetrahedron& tetrahedron) {
    const auto& vertices = tetrahedron.vertices();
    // The sign of the tetrahedron's volume fixes which sign means inside, so both vertex orders
    // are handled.
    const Side interior =
        detail::exact_orientation_3d(vertices[0], vertices[1], vertices[2], vertices[3]);
    // Zero volume means coplanar vertices, which have no inside sign to compare against, so they
    // take the fallback.
    if (interior == Side::zero)
        return flat_tetrahedron_position(point, tetrahedron);
    // The side of the point relative to facet f is the orientation of the
    // tetrahedron where the point replaces vertex f: it equals `interior`
    // when the point is on the same side as vertex f.
    std::array<Side, 4> sides;
    for (local_index_t f = 0; f < 4; ++f) {
        // Only position f changes, so each test keeps the vertex order, and hence the sign
        // convention, of `interior`.
        std::array<Point<3>, 4> replaced = vertices;
        replaced[f] = point;
        sides[f] = detail::exact_orientation_3d(replaced[0], replaced[1], replaced[2],
                                                replaced[3]);
    }
    return detail::tetrahedron_position_from_facet_sides(sides, interior);
}

// Only dimensions 2 and 3 are instantiated, so other dimensions have no definition to link
// against.
template Position point_segment_position<2>(const Point<2>&, const Segment<2>&);
template Position point_segment_position<3>(const Point<3>&, const Segment<3>&);
template Position point_triangle_position<2>(const Point<2>&, const Triangle<2>&);
template Position point_triangle_position<3>(const Point<3>&, const Triangle<3>&);

}  // namespace lithra
