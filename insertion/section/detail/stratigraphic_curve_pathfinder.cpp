/*
 * Walks one curve through the triangles of one surface in stratigraphic space. The base keeps the
 * current point, the curve vertex ahead (next), the segment between them and the polygon edges
 * crossed since current. next_step, find_exit_edge and record_contact_step use exact position
 * predicates to choose the edge through which the segment leaves a triangle.
 * StratigraphicCurvePathfinder::get_next_path loops over them: it crosses edges through adjacency
 * until next's triangle is found, appends next, then advances along the curve until its end.
 */
#include "insertion/section/detail/stratigraphic_curve_pathfinder.h"

#include <utility>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/intersection_detection.h"
#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

// Both position codes differ from outside exactly when the two segments share a point, including a
// touch at an end.
bool contact(const std::pair<Position, Position>& detection) {
    return detection.first != Position::outside && detection.second != Position::outside;
}

}  // namespace

// segment is declared after current and next, so it is built from their default points; derived
// constructors must set both points and rebuild segment.
StratigraphicCurvePathfinderBase::StratigraphicCurvePathfinderBase(
    const StratigraphicSection& section, const EdgedCurve<2>& curve,
    const Surface<2>& surface)
    : section(section),
      curve(curve),
      surface(surface),
      mesh(dynamic_cast<const TriangulatedSurface<2>&>(surface.mesh())),
      current{Point<2>{}, &surface, PolygonEdge{NO_ID, 0}, NO_ID},
      next{Point<2>{}, &surface, PolygonEdge{NO_ID, 0}, NO_ID},
      segment{current.point, next.point} {}

StratigraphicCurvePathfinderBase::~StratigraphicCurvePathfinderBase() = default;

Point<2> StratigraphicCurvePathfinderBase::stratigraphic_point(
    index_t mesh_vertex) const {
    return section.stratigraphic_coordinates(surface, mesh_vertex);
}

Segment<2> StratigraphicCurvePathfinderBase::stratigraphic_edge_segment(
    const PolygonEdge& polygon_edge) const {
    const auto ends = mesh.polygon_edge_vertices(polygon_edge);
    return Segment<2>{stratigraphic_point(ends[0]), stratigraphic_point(ends[1])};
}

// The exit is chosen by the side of segment on which the opposite vertex lies, which picks the
// correct edge only when triangles are counter-clockwise in stratigraphic space. The returned
// position is where that exit edge meets segment.
StratigraphicCurvePathfinderBase::Step StratigraphicCurvePathfinderBase::next_step(
    const PolygonEdge& entry) const {
    // The vertex opposite the entry edge precedes the edge's first vertex.
    const PolygonVertex opposite =
        mesh.previous_polygon_vertex(PolygonVertex{entry.polygon_id, entry.edge_id});
    const Side side = point_side_to_segment(
        stratigraphic_point(mesh.polygon_vertex(opposite)), segment);
    // The segment's line passes through the opposite vertex. vertex0 is used so that get_next_path
    // hands this step to record_contact_step rather than treating it as a crossing inside the
    // segment.
    if (side == Side::zero) {
        return {PolygonEdge{opposite.polygon_id, opposite.vertex_id}, Position::vertex0,
                true};
    }
    const PolygonEdge exit = side == Side::positive ? mesh.next_polygon_edge(entry)
                                                    : mesh.previous_polygon_edge(entry);
    return {exit, segment_segment_intersection_detection(stratigraphic_edge_segment(exit),
                                                         segment)
                      .second};
}

absl::optional<PolygonEdge> StratigraphicCurvePathfinderBase::find_exit_edge() const {
    const index_t polygon = current.polygon_edge.polygon_id;
    absl::optional<PolygonEdge> candidate;
    for (local_index_t k = 0; k < mesh.nb_polygon_edges(polygon); ++k) {
        const PolygonEdge polygon_edge{polygon, k};
        const auto detection = segment_segment_intersection_detection(
            stratigraphic_edge_segment(polygon_edge), segment);
        if (!contact(detection))
            continue;
        // A contact anywhere but at current (vertex0 of segment) is a crossing ahead, returned at
        // once.
        if (detection.second != Position::vertex0)
            return polygon_edge;
        // Touched at `current` only: the segment leaves through this edge
        // only when it heads to the edge's outer side; otherwise it goes
        // into the polygon, and `next` lies in it or beyond another edge.
        if (point_side_to_segment(next.point, stratigraphic_edge_segment(polygon_edge)) ==
            Side::negative) {
            candidate = polygon_edge;
        }
    }
    return candidate;
}

bool StratigraphicCurvePathfinderBase::record_contact_step(const Step& step) {
    if (contact(segment_segment_intersection_detection(
            stratigraphic_edge_segment(step.edge), segment))) {
        record_step(step.edge);
        return true;
    }
    if (step.through_opposite_vertex)
        return false;
    record_step(mesh.previous_polygon_edge(step.edge));
    return true;
}

// Relies on the chain numbering: forward, the last edge is nb_edges - 1; backward, it is edge 0.
bool StratigraphicCurvePathfinderBase::at_curve_end() const {
    return forward ? edge + 1 == curve.nb_edges() : edge == 0;
}

// Called only after at_curve_end is false, so edge - 1 never wraps below 0. steps is cleared
// because crossings are counted from the new current.
void StratigraphicCurvePathfinderBase::advance_to_next_curve_edge() {
    edge = forward ? edge + 1 : edge - 1;
    current = next;
    steps.clear();
    // The vertex ahead is vertex 1 of the edge when walking forward and vertex 0 when walking
    // backward.
    next.point = curve.point(
        curve.edge_vertex(EdgeVertex{edge, static_cast<local_index_t>(forward)}));
    segment = Segment<2>{current.point, next.point};
}

StratigraphicCurvePathfinder::StratigraphicCurvePathfinder(
    const StratigraphicSection& section, const EdgedCurve<2>& curve,
    const Surface<2>& surface, index_t polygon, index_t start_vertex)
    : StratigraphicCurvePathfinderBase(section, curve, surface) {
    current.point = curve.point(start_vertex);
    current.polygon_edge = PolygonEdge{polygon, 0};
    current.vertex = NO_ID;
    // Example: start_vertex 0 of a chain gives edge 0 with vertex_id 0, so the walk goes forward
    // toward vertex 1 of edge 0.
    const EdgeVertex start = curve.edges_around_vertex(start_vertex).front();
    edge = start.edge_id;
    forward = start.vertex_id == 0;
    next.point = curve.point(
        curve.edge_vertex(EdgeVertex{edge, static_cast<local_index_t>(forward ? 1 : 0)}));
    next.polygon_edge = PolygonEdge{NO_ID, 0};
    segment = Segment<2>{current.point, next.point};
    // path[0] is the start point in the given polygon.
    path.push_back(current);
}

std::vector<StratigraphicPathPoint> StratigraphicCurvePathfinder::get_next_path() {
    while (true) {
        // On the first pass no edge has been crossed, so the step is a placeholder that sends
        // control to find_exit_edge.
        Step step{current.polygon_edge, Position::outside};
        if (!first) {
            // The walk enters the triangle on the far side of the last crossed edge; a missing
            // neighbour means the mesh border was reached.
            const auto adjacent = mesh.polygon_adjacent_edge(steps.back());
            if (!adjacent) {
                throw QuarzelException(
                    "[get_next_path] Current path goes through a polygon edge with no "
                    "adjacent polygon, whereas no intersection with model borders was "
                    "found.");
            }
            step = next_step(*adjacent);
        }
        // The exit lies strictly between current and next, so next is beyond it and the walk keeps
        // crossing.
        if (step.position == Position::inside) {
            record_step(step.edge);
            continue;
        }
        if (step.position != Position::outside && record_contact_step(step))
            continue;
        // `next` lies in the step's triangle, unless the walk has just
        // started and the first curve edge leaves the start triangle.
        absl::optional<PolygonEdge> found;
        if (first) {
            first = false;
            found = find_exit_edge();
        }
        // Several curve vertices may lie in one triangle; each is appended there, and the walk
        // moves on only once a later curve edge leaves it.
        while (!found) {
            next.polygon_edge = step.edge;
            path.push_back(next);
            if (at_curve_end())
                return std::move(path);
            advance_to_next_curve_edge();
            found = find_exit_edge();
        }
        // The recorded exit is crossed through adjacency on the next pass.
        record_step(*found);
    }
}

}  // namespace detail
}  // namespace lithra
