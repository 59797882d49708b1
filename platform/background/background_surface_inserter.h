// background_surface_inserter.h: exact insertion of curve edges into a
// background surface.
//
//   BackgroundSurfaceInserter inserter{surface};
//   inserter.insert_curve_edges(curve, {{0, 3, 4}});   // curve edges 0, 3 and 4
//
// After insert_curve_edges, for each given edge, the part of it inside the
// surface's domain (the union of its closed triangles, whatever its shape)
// is a chain of surface edges:
// - every piece carries the record (curve uuid, curve edge);
// - a pre-existing edge split by the insertion leaves pieces that keep all
//   its records (a split cell side keeps its side record);
// - each end of a given edge that lies inside or on the domain is a
//   surface vertex carrying (curve uuid, curve vertex); existing vertices
//   keep their indices and records, new vertices are numbered after them
//   (crossings of curves, of curves and edges, curve vertices);
// - parts outside the domain are ignored: an edge wholly outside changes
//   nothing. Edges that cross each other or earlier insertions cross at one
//   new vertex, computed exactly and made once.
// Triangles are counter-clockwise in exact coordinates (see
// detail/exact_segment_insertion.h on rounding) and polygon adjacencies are
// recomputed. Edges carrying records and border edges stay (split where
// needed); between them the surface is triangulated afresh (constrained
// Delaunay), so inner edges without record may be replaced. Triangles that
// come out unchanged keep their content; the others are replaced by new
// triangles appended after the kept ones. Each new triangle takes the
// values of the assignable polygon attributes of the old triangle that holds
// its centroid (so per-triangle values that are constant between edges
// carrying records, such as "connected_component", stay meaningful until the
// caller recomputes them), each piece of a split edge those of the
// assignable edge attributes of that edge; everything else new (other
// attributes, new vertices, new inner edges) takes the default values.
//
// Errors: an edge index that the curve does not have, or a non-finite curve
// point, throws QuarzelException before the surface changes; so does a
// surface changed behind the background builders' back.
#pragma once

#include <absl/types/span.h>

#include "platform/background/background_surface.h"
#include "platform/mesh/edged_curve.h"

namespace lithra {

class BackgroundSurfaceInserter {
public:
    // The surface must outlive the inserter.
    explicit BackgroundSurfaceInserter(detail::BackgroundSurface& surface);

    // insert_curve_edges: see the banner. Each call builds one exact
    // triangulation of the surface and the given edges, so giving all the
    // edges touching the surface in one call is cheaper than one call each.
    void insert_curve_edges(const EdgedCurve<2>& curve, absl::Span<const index_t> edges);

private:
    detail::BackgroundSurface& surface_;
};

}  // namespace lithra
