// stratigraphic_curve_partitioner.h: cuts a curve drawn in stratigraphic
// coordinates where it meets the images of a section's lines, and traces
// each piece that lies in a surface through that surface's triangles.
//
//   std::vector<SurfaceStratigraphicLine> lines = ...;   // per surface, its lines'
//   images std::vector<CurvePart> parts = compute_curve_parts(section, lines, curve); for
//   (const CurvePart& part : parts) { ... part[i].point, part[i].polygon_edge ... }
//
// A part runs either from one crossing of a line image to the next crossing
// on the border of the same surface, or from a crossing to an end of the
// curve, or (for curve ends that no crossing leads to) from an end of the
// curve to its other end. Two parts that meet at a crossing share exactly
// the same end point. A part that goes backward along the curve runs
// against the curve's direction.
//
// A curve passing exactly through a vertex of a line image meets the two
// line edges at that vertex: each gives a crossing, matched to the mesh
// vertex rather than by distance, and the stretch beyond it may be traced
// once per crossing (possibly as a single-point part where the curve only
// touches a surface). Such repeated pieces overlap exactly; the section
// modeler merges overlapping curves and ignores zero-length edges.
//
// The curve must be a single chain of edges: edge i runs from its vertex 0
// to its vertex 1, which is vertex 0 of edge i + 1.
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include "insertion/section/detail/stratigraphic_curve_pathfinder.h"

namespace lithra {
namespace detail {

// SurfaceStratigraphicLine: the image of one line of the section as seen
// from one surface, in that surface's stratigraphic coordinates, each edge
// carrying the PolygonEdge it follows (see
// StratigraphicSection::stratigraphic_line).
struct SurfaceStratigraphicLine {
    std::unique_ptr<EdgedCurve<2>> curve;
    const Surface<2>* surface{nullptr};
};

// CurveBorderIntersection: one crossing of curve edge `curve_edge` with an
// edge of a line image. `point` holds the crossing, the surface of the line
// image, the PolygonEdge that the crossed line-image edge follows, and the
// mesh vertex at which the crossing lies (the polygon edge's first vertex
// for a crossing at the line-image edge's first end, its second vertex at
// the second end, else NO_ID).
struct CurveBorderIntersection {
    index_t curve_edge{NO_ID};
    StratigraphicPathPoint point;
};

using CurvePart = std::vector<StratigraphicPathPoint>;
// VisitedIntersections: one flag per border intersection, kept without
// allocation up to 256 intersections.
using VisitedIntersections = absl::InlinedVector<bool, 256>;
using PendingCurveEnds = absl::flat_hash_set<index_t>;

// compute_border_intersections: every crossing of the curve with every line
// image, ordered by line image, then by line-image edge, then by curve
// edge. Throws the platform's QuarzelException when a line image has no
// polygon-edge attribute, and std::bad_optional_access when a curve edge
// overlaps a line-image edge along more than a point (no single crossing).
// O(number of curve edges times number of line-image edges).
std::vector<CurveBorderIntersection> compute_border_intersections(
    const std::vector<SurfaceStratigraphicLine>& lines, const EdgedCurve<2>& curve);

// compute_curve_parts: the parts of the curve lying in the section's
// surfaces, each traced through its surface's triangles. Throws
// QuarzelException (see the partitioner and the pathfinder) when the walk
// cannot end a part on a known crossing; no part is returned then.
std::vector<CurvePart> compute_curve_parts(
    const StratigraphicSection& section,
    const std::vector<SurfaceStratigraphicLine>& lines, const EdgedCurve<2>& curve);

// StratigraphicCurvePartitioner: the walk of one part, from a border
// intersection into its surface, until the next crossing of that surface's
// border or an end of the curve. It borrows the intersections, their
// visited flags and the pending curve ends of compute_curve_parts, and
// updates the flags and the ends it reaches.
class StratigraphicCurvePartitioner final : public StratigraphicCurvePathfinderBase {
public:
    // The walk goes along the curve toward the side of the crossed edge on
    // which its surface lies (for counter-clockwise triangles).
    StratigraphicCurvePartitioner(
        const StratigraphicSection& section, const EdgedCurve<2>& curve,
        const CurveBorderIntersection& intersection,
        const std::vector<CurveBorderIntersection>& intersections,
        VisitedIntersections& visited, PendingCurveEnds& pending_ends);

    std::vector<StratigraphicPathPoint> get_next_path() override;

private:
    // cut_curve_by_model_boundaries ends the path where `segment` crosses
    // the border edge of the last step, on the matching border
    // intersection, which becomes visited.
    void cut_curve_by_model_boundaries();

    const std::vector<CurveBorderIntersection>& intersections;
    VisitedIntersections& visited;
    PendingCurveEnds& pending_ends;
};

}  // namespace detail
}  // namespace lithra
