#include "insertion/section/detail/stratigraphic_curve_partitioner.h"

#include <algorithm>
#include <utility>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/intersection.h"
#include "platform/geometry/intersection_detection.h"
#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

// Two crossings closer than this (squared distance) on one border edge are
// the same crossing computed from two directions.
constexpr double squared_distance_tolerance = 1e-12;

index_t contact_vertex(const SurfaceMesh<2>& mesh, const PolygonEdge& polygon_edge,
                       Position position) {
    if (position == Position::vertex0)
        return mesh.polygon_edge_vertex(polygon_edge, 0);
    if (position == Position::vertex1)
        return mesh.polygon_edge_vertex(polygon_edge, 1);
    return NO_ID;
}

bool close_enough(const Point<2>& a, const Point<2>& b) {
    double sum = 0;
    for (local_index_t axis = 0; axis < 2; ++axis) {
        const double difference = a.value(axis) - b.value(axis);
        sum += difference * difference;
        if (sum > squared_distance_tolerance)
            return false;
    }
    return true;
}

void add_parts_from_curve_vertex(const StratigraphicSection& section,
                                 const EdgedCurve<2>& curve, index_t vertex,
                                 std::vector<CurvePart>& parts) {
    for (const Surface<2>& surface : section.surfaces()) {
        const auto polygon =
            section.stratigraphic_containing_polygon(surface, curve.point(vertex));
        if (!polygon)
            continue;
        StratigraphicCurvePathfinder pathfinder{section, curve, surface, *polygon,
                                                vertex};
        parts.push_back(pathfinder.get_next_path());
    }
}

}  // namespace

std::vector<CurveBorderIntersection> compute_border_intersections(
    const std::vector<SurfaceStratigraphicLine>& lines, const EdgedCurve<2>& curve) {
    std::vector<CurveBorderIntersection> intersections;
    for (const auto& line : lines) {
        const auto polygon_edges =
            line.curve->edge_attribute_manager().find_attribute<PolygonEdge>(
                StratigraphicSection::stratigraphic_line_polygon_edge_attribute_name);
        const auto& mesh = line.surface->mesh();
        for (index_t i = 0; i < line.curve->nb_edges(); ++i) {
            const Segment<2> line_segment = line.curve->segment(i);
            for (index_t j = 0; j < curve.nb_edges(); ++j) {
                const Segment<2> curve_segment = curve.segment(j);
                const auto detection =
                    segment_segment_intersection_detection(curve_segment, line_segment);
                if (detection.first == Position::outside ||
                    detection.second == Position::outside) {
                    continue;
                }
                const Point<2> point =
                    segment_segment_intersection(curve_segment, line_segment).value();
                const PolygonEdge& polygon_edge = polygon_edges->value(i);
                intersections.push_back(
                    {j,
                     {point, line.surface, polygon_edge,
                      contact_vertex(mesh, polygon_edge, detection.second)}});
            }
        }
    }
    return intersections;
}

std::vector<CurvePart> compute_curve_parts(
    const StratigraphicSection& section,
    const std::vector<SurfaceStratigraphicLine>& lines, const EdgedCurve<2>& curve) {
    const auto intersections = compute_border_intersections(lines, curve);
    std::vector<CurvePart> parts;
    const index_t first_vertex = curve.edge_vertex(EdgeVertex{0, 0});
    if (intersections.empty()) {
        add_parts_from_curve_vertex(section, curve, first_vertex, parts);
        return parts;
    }
    VisitedIntersections visited(intersections.size(), false);
    PendingCurveEnds pending_ends{first_vertex,
                                  curve.edge_vertex(EdgeVertex{curve.nb_edges() - 1, 1})};
    while (true) {
        // Scanned from the start each time: a partitioner may have visited
        // intersections of any rank.
        const auto unvisited = std::find(visited.begin(), visited.end(), false);
        if (unvisited == visited.end())
            break;
        *unvisited = true;
        StratigraphicCurvePartitioner partitioner{
            section,       curve,   intersections[unvisited - visited.begin()],
            intersections, visited, pending_ends};
        parts.push_back(partitioner.get_next_path());
    }
    for (const index_t end : pending_ends)
        add_parts_from_curve_vertex(section, curve, end, parts);
    return parts;
}

StratigraphicCurvePartitioner::StratigraphicCurvePartitioner(
    const StratigraphicSection& section, const EdgedCurve<2>& curve,
    const CurveBorderIntersection& intersection,
    const std::vector<CurveBorderIntersection>& intersections,
    VisitedIntersections& visited, PendingCurveEnds& pending_ends)
    : StratigraphicCurvePathfinderBase(section, curve, *intersection.point.surface),
      intersections(intersections),
      visited(visited),
      pending_ends(pending_ends) {
    edge = intersection.curve_edge;
    const Point<2>& edge_start = curve.point(curve.edge_vertex(EdgeVertex{edge, 0}));
    // The surface lies on the left of its counter-clockwise border edge: a
    // start on the left means the surface is behind the crossing.
    if (point_side_to_segment(
            edge_start, stratigraphic_edge_segment(intersection.point.polygon_edge)) ==
        Side::positive) {
        forward = false;
        next.point = edge_start;
    } else {
        forward = true;
        next.point = curve.point(curve.edge_vertex(EdgeVertex{edge, 1}));
    }
    current = intersection.point;
    next.surface = intersection.point.surface;
    next.polygon_edge = PolygonEdge{NO_ID, 0};
    next.vertex = NO_ID;
    segment = Segment<2>{current.point, next.point};
    first = true;
    steps.clear();
    path.push_back(intersection.point);
    record_step(intersection.point.polygon_edge);
}

std::vector<StratigraphicPathPoint> StratigraphicCurvePartitioner::get_next_path() {
    while (true) {
        PolygonEdge entry = steps.back();
        if (first) {
            first = false;
        } else {
            const auto adjacent = mesh.polygon_adjacent_edge(steps.back());
            if (!adjacent) {
                cut_curve_by_model_boundaries();
                return std::move(path);
            }
            entry = *adjacent;
        }
        const Step step = next_step(entry);
        if (step.position == Position::inside) {
            record_step(step.edge);
            continue;
        }
        if (step.position != Position::outside && record_contact_step(step))
            continue;
        absl::optional<PolygonEdge> found;
        while (!found) {
            next.polygon_edge = step.edge;
            path.push_back(next);
            if (at_curve_end()) {
                pending_ends.erase(curve.edge_vertex(
                    EdgeVertex{edge, static_cast<local_index_t>(forward ? 1 : 0)}));
                return std::move(path);
            }
            advance_to_next_curve_edge();
            found = find_exit_edge();
        }
        record_step(*found);
    }
}

void StratigraphicCurvePartitioner::cut_curve_by_model_boundaries() {
    const PolygonEdge border = steps.back();
    const Segment<2> border_segment = stratigraphic_edge_segment(border);
    const auto detection =
        segment_segment_intersection_detection(segment, border_segment);
    if (detection.first == Position::outside || detection.second == Position::outside) {
        throw QuarzelException(
            "[cut_curve_by_model_boundaries] The intersection point could not be "
            "computed.");
    }
    const Point<2> point = segment_segment_intersection(segment, border_segment).value();
    const index_t vertex = contact_vertex(mesh, border, detection.second);
    for (std::size_t i = 0; i < intersections.size(); ++i) {
        const auto& candidate = intersections[i].point;
        if (candidate.surface->id() != surface.id() || candidate.vertex != vertex)
            continue;
        // A crossing at a mesh vertex is matched by the vertex alone: the
        // two computed points may differ there.
        if (vertex == NO_ID &&
            (candidate.polygon_edge != border || !close_enough(candidate.point, point))) {
            continue;
        }
        visited[i] = true;
        path.push_back(candidate);
        return;
    }
    throw QuarzelException(
        "[cut_curve_by_model_boundaries] Couldn't find a corresponding intersection "
        "point");
}

}  // namespace detail
}  // namespace lithra
