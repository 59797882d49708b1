// stratigraphic_curve_partitioner.h: cuts a curve drawn in stratigraphic
// coordinates where it meets the images of a section's lines, and traces
// each piece that lies in a surface through that surface's triangles.
//
//   // lines: per surface, the images of its lines
//   auto parts = compute_curve_parts(section, lines, curve);
//   for (const CurvePart& part : parts)
//       use(part[i].point, part[i].polygon_edge);
//
// A part runs either from one crossing of a line image to the next crossing
// on the border of the same surface, or from a crossing to an end of the
// curve, or (for curve ends that no crossing leads to) from an end of the
// curve to its other end. Two parts that meet at a crossing share exactly
// the same end point. A part that goes backward along the curve runs
// against the curve's direction.
//
// Exact contacts are ordinary. A crossing is a start for the walk in each
// direction along the curve that goes into its surface: a curve vertex on a
// line image starts a walk only along the curve edge that leaves it into
// the surface (none when the curve only touches the border from outside);
// a crossing at a mesh vertex of the border starts in the triangle of the
// vertex's fan that the curve goes into. A walk that ends on a crossing
// uses up the walk that would start there in the opposite direction, so no
// stretch is traced twice. A curve end lying on the border of a surface is
// traced by the walks from its crossing, never by a walk of its own.
//
// A stretch where the curve runs along a line image is the line itself: it
// is no part of any surface and adds nothing. Its two ends are crossings: a
// walk reaching the line there ends, and walks start from them away from
// the line, as from any crossing.
//
// The curve must be a single chain of edges: edge i runs from its vertex 0
// to its vertex 1, which is vertex 0 of edge i + 1.
#pragma once

#include <memory>
#include <utility>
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
// the second end, else NO_ID). `curve_position` is where the crossing lies
// on the curve edge: inside, vertex0 (the edge's first vertex) or vertex1.
// `along_line`: the crossing is an end of a stretch where the curve edge
// runs along the line-image edge.
struct CurveBorderIntersection {
    index_t curve_edge{NO_ID};
    StratigraphicPathPoint point;
    Position curve_position{Position::inside};
    bool along_line{false};
};

using CurvePart = std::vector<StratigraphicPathPoint>;
// VisitedIntersections: two flags per border intersection i, at 2 i for the
// walk from it backward along the curve and at 2 i + 1 forward; kept
// without allocation up to 256 intersections.
using VisitedIntersections = absl::InlinedVector<bool, 512>;
// PendingCurveEnds: the curve ends (curve vertex, surface) that no walk in
// that surface has reached yet.
using PendingCurveEnds = absl::flat_hash_set<std::pair<index_t, uuid>>;

// compute_border_intersections: every crossing of the curve with every line
// image, ordered by line image, then by line-image edge, then by curve
// edge; a curve edge overlapping a line-image edge along more than a point
// gives the two ends of the overlap (along_line). Throws the platform's
// QuarzelException when a line image has no polygon-edge attribute.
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
    // entry_edge: the polygon edge through which the walk from
    // `intersection` toward curve point `target` enters the surface (the
    // crossed border edge, or for a crossing at a mesh vertex the edge
    // leaving that vertex in the fan triangle the walk goes into); empty
    // when the walk leaves the surface or runs along its border there.
    static absl::optional<PolygonEdge> entry_edge(
        const StratigraphicSection& section,
        const CurveBorderIntersection& intersection, const Point<2>& target);

    // The walk starts at the intersection and goes along the curve in the
    // given direction (forward: toward higher edge indices), into the
    // surface through `entry` (see entry_edge).
    StratigraphicCurvePartitioner(
        const StratigraphicSection& section, const EdgedCurve<2>& curve,
        const CurveBorderIntersection& intersection, bool forward,
        const PolygonEdge& entry,
        const std::vector<CurveBorderIntersection>& intersections,
        VisitedIntersections& visited, PendingCurveEnds& pending_ends);

    std::vector<StratigraphicPathPoint> get_next_path() override;

private:
    // cut_curve_by_model_boundaries ends the path where `segment` crosses
    // the border edge of the last step, on the matching border intersection,
    // whose walk back along this stretch becomes visited.
    void cut_curve_by_model_boundaries();
    // stop_where_the_curve_joins_the_border: when the curve edge being walked
    // starts running along the border ahead (a stretch along a line image
    // beginning at a mesh vertex inside the edge), the walk's target becomes
    // that point and the part ends there, on its crossing.
    void stop_where_the_curve_joins_the_border();
    // end_on appends the crossing to the path; the walk from it back along
    // this stretch becomes visited.
    void end_on(std::size_t intersection);

    const std::vector<CurveBorderIntersection>& intersections;
    VisitedIntersections& visited;
    PendingCurveEnds& pending_ends;
    absl::optional<std::size_t> stop;
};

}  // namespace detail
}  // namespace lithra
