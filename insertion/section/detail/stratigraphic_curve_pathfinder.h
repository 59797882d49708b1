// stratigraphic_curve_pathfinder.h: walks a curve drawn in stratigraphic
// coordinates through the triangles of one surface of a stratigraphic
// section, locating every curve vertex in the triangle that holds it.
//
//   StratigraphicCurvePathfinder pathfinder{section, curve, surface, polygon, start};
//   std::vector<StratigraphicPathPoint> path = pathfinder.get_next_path();
//   // path[0] is the start vertex in `polygon`, then every curve vertex up to
//   // the end of the curve in the walking direction, each with its triangle.
//
// StratigraphicCurvePathfinderBase holds the walk's state and its geometric
// steps; StratigraphicCurvePathfinder starts at a vertex of the curve and
// must never meet the surface's border; the curve partitioner
// (stratigraphic_curve_partitioner.h) starts and may end on it. Every
// decision uses the exact predicates of platform/geometry on the surface's
// stratigraphic coordinates (StratigraphicSection::stratigraphic_coordinates).
//
// The walk crosses triangles through polygon adjacencies; for a step to go
// the right way the triangles are expected counter-clockwise in
// stratigraphic space, as the platform's meshes are in geometric space.
// The section, curve and surface are borrowed and must outlive the walk. A
// pathfinder is built for one start, run once and discarded: running moves
// the path out of it.
#pragma once

#include <vector>

#include <absl/types/optional.h>

#include "platform/geometry/position.h"
#include "platform/geosciences/stratigraphic_section.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

// StratigraphicPathPoint: one point of a path, in the stratigraphic
// coordinates of `surface`. The polygon of `polygon_edge` holds the point;
// for points reached by a walk its local edge is that of the step that led
// to the polygon and means nothing. `vertex` is the mesh vertex at which the
// point lies, NO_ID when it lies at none.
struct StratigraphicPathPoint {
    Point<2> point;
    const Surface<2>* surface{nullptr};
    PolygonEdge polygon_edge;
    index_t vertex{NO_ID};
};

class StratigraphicCurvePathfinderBase {
public:
    // Throws std::bad_cast when the surface's mesh is not a
    // TriangulatedSurface<2>.
    StratigraphicCurvePathfinderBase(const StratigraphicSection& section,
                                     const EdgedCurve<2>& curve,
                                     const Surface<2>& surface);
    // Forbids copies: a walk runs once on its own state.
    StratigraphicCurvePathfinderBase(const StratigraphicCurvePathfinderBase&) = delete;
    StratigraphicCurvePathfinderBase& operator=(const StratigraphicCurvePathfinderBase&) =
        delete;

    // get_next_path runs the walk and moves the path out.
    virtual std::vector<StratigraphicPathPoint> get_next_path() = 0;
    virtual ~StratigraphicCurvePathfinderBase();

protected:
    // Step: a polygon edge and the position code on `segment` that decides
    // what the walk does with it. `through_opposite_vertex`: the step's edge
    // starts at the vertex opposite the entry edge, which lies on the line
    // of `segment`.
    struct Step {
        PolygonEdge edge;
        Position position;
        bool through_opposite_vertex{false};
    };

    Point<2> stratigraphic_point(index_t mesh_vertex) const;
    // stratigraphic_edge_segment: from the image of the polygon edge's first
    // vertex to that of its second.
    Segment<2> stratigraphic_edge_segment(const PolygonEdge& polygon_edge) const;
    // next_step: where `segment` leaves the triangle just entered through
    // `entry`.
    Step next_step(const PolygonEdge& entry) const;
    // find_exit_edge: an edge of the polygon of `current` through which
    // `segment` leaves it, or nothing when `next` lies in the polygon. An
    // edge touched at `current` only is an exit when `next` lies strictly on
    // its outer side (the segment heads out of the polygon there), kept as a
    // last resort (the last such edge): a walk starting on an edge of its
    // polygon crosses it only when it heads away from the polygon.
    absl::optional<PolygonEdge> find_exit_edge() const;
    // record_step appends the crossed polygon edge to `steps`.
    void record_step(const PolygonEdge& polygon_edge) { steps.push_back(polygon_edge); }
    // record_contact_step handles a step whose position is neither 0 nor 1:
    // it records the step's edge if that edge touches `segment`, else the
    // edge before it, and returns true. One exception, returning false with
    // nothing recorded: when the segment runs toward the opposite vertex of
    // the triangle just entered but ends before it, `next` lies in that
    // triangle, and the walk appends it there. (Crossing the edge before the
    // opposite vertex instead would put `next` in a triangle that does not
    // hold it, or stop the walk on a border it never reaches.)
    bool record_contact_step(const Step& step);
    // at_curve_end: `edge` is the last curve edge in the walking direction.
    bool at_curve_end() const;
    // advance_to_next_curve_edge: `current` becomes `next`, which becomes
    // the vertex ahead on the following curve edge.
    void advance_to_next_curve_edge();

    const StratigraphicSection& section;
    const EdgedCurve<2>& curve;
    const Surface<2>& surface;
    const TriangulatedSurface<2>& mesh;
    std::vector<StratigraphicPathPoint> path;
    index_t edge{0};
    StratigraphicPathPoint current;
    std::vector<PolygonEdge> steps;
    StratigraphicPathPoint next;
    Segment<2> segment;
    bool first{true};
    bool forward{true};
};

class StratigraphicCurvePathfinder final : public StratigraphicCurvePathfinderBase {
public:
    // `polygon` is a polygon of the surface's mesh whose stratigraphic
    // triangle holds the curve point of `start_vertex`, which must have at
    // least one curve edge (the walk follows the first one around it).
    StratigraphicCurvePathfinder(const StratigraphicSection& section,
                                 const EdgedCurve<2>& curve, const Surface<2>& surface,
                                 index_t polygon, index_t start_vertex);

    // get_next_path: the start point followed by every curve vertex up to
    // the end of the curve. Throws QuarzelException "[get_next_path] Current
    // path goes through a polygon edge with no adjacent polygon, whereas no
    // intersection with model borders was found." when the walk reaches the
    // surface's border.
    std::vector<StratigraphicPathPoint> get_next_path() override;
};

}  // namespace detail
}  // namespace lithra
