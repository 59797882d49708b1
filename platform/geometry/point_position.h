// point_position.h: exact position of a point on a segment, a triangle or a
// tetrahedron.
//
//   Position p = point_segment_position(point, segment);    // outside, inside, vertex0/1
//   Position q = point_triangle_position(point, triangle);  // ..., edge0 to edge2
//   Position r = point_tetrahedron_position(point, tetra);  // ..., edge01, facet2, ...
//
// Codes and numbering are those of position.h; elements are closed, and a
// point on the boundary gets the code of the smallest part holding it
// (vertex before edge before facet before inside). All decisions are exact on
// the double inputs, for any orientation of the element.
//
// Degenerate elements have no interior, so they never answer inside; a point
// on them is reported at the first vertex equal to it, else on the first
// edge (then facet) whose interior holds it, in local index order, else
// outside:
// - zero-length segment: vertex0 if the point equals it, else outside;
// - flat triangle (collinear or repeated vertices): vertexk or edgek;
// - flat tetrahedron (coplanar vertices): vertexk, edgeij or facetk, where
//   facetk requires facet k itself not to be flat.
// Every function throws QuarzelException if a coordinate is not finite.
#pragma once

#include "platform/geometry/position.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/triangle.h"

namespace lithra {

// point_segment_position: vertex0, vertex1, inside (strictly between the
// ends) or outside (including off the segment's line).
template <index_t dimension>
Position point_segment_position(const Point<dimension>& point,
                                const Segment<dimension>& segment);

// point_triangle_position: vertex0 to vertex2, edge0 to edge2 (edge k from
// vertex k to vertex k + 1 mod 3), inside or outside. In 3D a point off the
// triangle's plane is outside.
template <index_t dimension>
Position point_triangle_position(const Point<dimension>& point,
                                 const Triangle<dimension>& triangle);

// point_tetrahedron_position: vertex0 to vertex3, edge01 to edge23, facet0 to
// facet3 (facet k opposite vertex k), inside or outside.
Position point_tetrahedron_position(const Point<3>& point,
                                    const Tetrahedron& tetrahedron);

}  // namespace lithra
