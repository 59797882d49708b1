// position_from_sides.h: turns the sides of a query relative to the edge
// lines of a triangle, or the facet planes of a tetrahedron, into a Position.
//
//   // sides[k]: side of the query relative to edge k, `interior` for a query
//   // strictly inside the triangle.
//   Position p = detail::triangle_position_from_edge_sides(sides, Side::positive);
//
// Shared by the point predicates and the segment-triangle detection, which
// compute the sides with different orientation tests. The element must not
// be flat: then an interior side exists and the zero patterns below are the
// only possible ones.
#pragma once

#include <array>

#include "platform/geometry/position.h"
#include "platform/geometry/tetrahedron.h"

namespace lithra {
namespace detail {

// triangle_position_from_edge_sides: outside if one side is opposite to
// `interior`; else zero on edge k only gives edgek, zero on edges k and
// k + 1 gives their common vertex k + 1, no zero gives inside.
inline Position triangle_position_from_edge_sides(const std::array<Side, 3>& sides,
                                                  Side interior) {
    std::array<bool, 3> on_line{};
    local_index_t nb_zeros = 0;
    for (local_index_t k = 0; k < 3; ++k) {
        if (sides[k] == Side::zero) {
            on_line[k] = true;
            ++nb_zeros;
        } else if (sides[k] != interior) {
            return Position::outside;
        }
    }
    if (nb_zeros == 0)
        return Position::inside;
    for (local_index_t k = 0; k < 3; ++k) {
        const local_index_t next = (k + 1) % 3;
        if (nb_zeros == 1 && on_line[k])
            return triangle_edge_position(k);
        if (nb_zeros == 2 && on_line[k] && on_line[next])
            return vertex_position(next);
    }
    return Position::outside;
}

// tetrahedron_position_from_facet_sides: sides[f] is the side relative to
// the plane of facet f. Outside if one is opposite to `interior`; else zero
// on facet f only gives facetf, on two facets the edge they share (joining
// the two other vertices), on three facets the vertex they share (the fourth
// index), none gives inside.
inline Position tetrahedron_position_from_facet_sides(const std::array<Side, 4>& sides,
                                                      Side interior) {
    std::array<bool, 4> on_plane{};
    local_index_t nb_zeros = 0;
    for (local_index_t f = 0; f < 4; ++f) {
        if (sides[f] == Side::zero) {
            on_plane[f] = true;
            ++nb_zeros;
        } else if (sides[f] != interior) {
            return Position::outside;
        }
    }
    if (nb_zeros == 0)
        return Position::inside;
    if (nb_zeros == 1 || nb_zeros == 3) {
        // One zero: the facet on that plane; three zeros: the vertex opposite
        // the only facet whose plane misses the query.
        const bool wanted = nb_zeros == 1;
        for (local_index_t f = 0; f < 4; ++f) {
            if (on_plane[f] == wanted) {
                return wanted ? facet_position(f) : vertex_position(f);
            }
        }
    }
    if (nb_zeros == 2) {
        // The edge on both planes joins the two vertices whose facets are
        // not zero.
        for (local_index_t e = 0; e < 6; ++e) {
            const auto& ends = Tetrahedron::edge_vertices[e];
            if (!on_plane[ends[0]] && !on_plane[ends[1]])
                return tetrahedron_edge_position(e);
        }
    }
    return Position::outside;
}

}  // namespace detail
}  // namespace lithra
