// position.h: the codes returned by the geometric predicates.
//
//   Position p = point_triangle_position(point, triangle);
//   if (p == Position::edge1) { ... }      // on the edge from vertex 1 to vertex 2
//   Logger::debug("point is ", position_name(p));
//
// A Position says where a point lies on a tested element (segment, triangle
// or tetrahedron), or where a contact lies on each of two tested elements.
// Numbering of the element parts:
// - vertexk is local vertex k of the element;
// - edgek (triangle) is the edge from vertex k to vertex k + 1 (mod 3);
// - edgeij (tetrahedron) is the edge joining vertices i and j, and facetk the
//   facet opposite vertex k (see tetrahedron.h);
// - inside means strictly inside (between the ends of a segment, in the
//   interior of a triangle or a tetrahedron);
// - parallel means the tested elements meet along more than one point
//   (collinear or coplanar), so that no single contact can be given.
// The numeric values are fixed: other modules store and compare them.
//
// A Side says on which side of an oriented line (2D) or plane (3D) a point
// lies, and is also the sign of the orientation predicates:
// - positive: to the left of a directed segment (counter-clockwise turn), or
//   on the side a triangle's normal (right-hand rule on its vertices) points to;
// - negative: the other side;
// - zero: on the line or plane, or the element is degenerate.
// Every function of this module uses this one convention.
#pragma once

#include <cstdint>

#include <absl/strings/string_view.h>

namespace lithra {

enum struct Position : std::uint8_t {
    outside = 0,
    inside = 1,
    vertex0 = 2,
    vertex1 = 3,
    vertex2 = 4,
    vertex3 = 5,
    edge0 = 6,
    edge1 = 7,
    edge2 = 8,
    edge01 = 9,
    edge02 = 10,
    edge03 = 11,
    edge12 = 12,
    edge13 = 13,
    edge23 = 14,
    facet0 = 15,
    facet1 = 16,
    facet2 = 17,
    facet3 = 18,
    parallel = 19
};

enum struct Side : std::uint8_t { positive = 0, negative = 1, zero = 2 };

// vertex_position, triangle_edge_position, tetrahedron_edge_position and
// facet_position give the code of local vertex k (0 to 3), triangle edge k
// (0 to 2), tetrahedron edge k (0 to 5, numbered as in tetrahedron.h) and
// facet k (0 to 3).
constexpr Position vertex_position(std::uint8_t k) {
    return static_cast<Position>(static_cast<std::uint8_t>(Position::vertex0) + k);
}
constexpr Position triangle_edge_position(std::uint8_t k) {
    return static_cast<Position>(static_cast<std::uint8_t>(Position::edge0) + k);
}
constexpr Position tetrahedron_edge_position(std::uint8_t k) {
    return static_cast<Position>(static_cast<std::uint8_t>(Position::edge01) + k);
}
constexpr Position facet_position(std::uint8_t k) {
    return static_cast<Position>(static_cast<std::uint8_t>(Position::facet0) + k);
}

// position_name is the name written in messages: "outside", "inside",
// "vertex0" to "vertex2", "edge0" to "edge2" and "parallel". The codes that
// only a tetrahedron produces (vertex3, edge01 to edge23, facet0 to facet3)
// are written "outside", as the messages of the tetrahedron walks expect.
absl::string_view position_name(Position position);

// side_name: "positive", "negative" or "zero".
absl::string_view side_name(Side side);

}  // namespace lithra
