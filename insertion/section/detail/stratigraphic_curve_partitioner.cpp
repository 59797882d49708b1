#include "insertion/section/detail/stratigraphic_curve_partitioner.h"

#include <algorithm>
#include <utility>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/intersection.h"
#include "platform/geometry/intersection_detection.h"
#include "platform/geometry/orientation.h"
#include "platform/geometry/point_position.h"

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

double squared_distance(const Point<2>& a, const Point<2>& b) {
    const double dx = a.value(0) - b.value(0);
    const double dy = a.value(1) - b.value(1);
    return dx * dx + dy * dy;
}

struct OverlapEnd {
    Point<2> point;
    Position on_first;
    Position on_second;
};

// overlap_ends: the two ends of the stretch shared by two collinear
// segments that overlap along more than a point, each an end of one of them
// (exactly), with its position on each segment.
absl::InlinedVector<OverlapEnd, 2> overlap_ends(const Segment<2>& first,
                                                const Segment<2>& second) {
    absl::InlinedVector<OverlapEnd, 2> ends;
    const auto add = [&](const Point<2>& point) {
        for (const auto& end : ends) {
            if (end.point == point)
                return;
        }
        const Position on_first = point_segment_position(point, first);
        const Position on_second = point_segment_position(point, second);
        if (on_first != Position::outside && on_second != Position::outside)
            ends.push_back({point, on_first, on_second});
    };
    for (const auto& segment : {first, second}) {
        for (const auto& vertex : segment.vertices())
            add(vertex);
    }
    return ends;
}

// same_crossing: two intersections of one curve edge with the border of one
// surface at the same place (at one mesh vertex, or on one border edge at
// points closer than the tolerance).
bool same_crossing(const CurveBorderIntersection& a, const CurveBorderIntersection& b) {
    if (a.curve_edge != b.curve_edge || a.point.surface->id() != b.point.surface->id() ||
        a.point.vertex != b.point.vertex) {
        return false;
    }
    return a.point.vertex != NO_ID || (a.point.polygon_edge == b.point.polygon_edge &&
                                       close_enough(a.point.point, b.point.point));
}

// mark_visited marks the walk from intersection i in the given direction,
// and from every intersection at the same crossing (a crossing at a line
// vertex is found on both line edges there).
void mark_visited(const std::vector<CurveBorderIntersection>& intersections,
                  VisitedIntersections& visited, std::size_t i, bool forward) {
    for (std::size_t k = 0; k < intersections.size(); ++k) {
        if (k == i || same_crossing(intersections[k], intersections[i]))
            visited[2 * k + (forward ? 1 : 0)] = true;
    }
}

void add_part_from_curve_vertex(const StratigraphicSection& section,
                                const EdgedCurve<2>& curve, index_t vertex,
                                const Surface<2>& surface, std::vector<CurvePart>& parts) {
    const auto polygon =
        section.stratigraphic_containing_polygon(surface, curve.point(vertex));
    if (!polygon)
        return;
    StratigraphicCurvePathfinder pathfinder{section, curve, surface, *polygon, vertex};
    parts.push_back(pathfinder.get_next_path());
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
                const PolygonEdge& polygon_edge = polygon_edges->value(i);
                if (detection.first == Position::parallel) {
                    // The curve runs along the line: the ends of the stretch
                    // they share are crossings, where walks stop and start.
                    for (const auto& end : overlap_ends(curve_segment, line_segment)) {
                        intersections.push_back(
                            {j,
                             {end.point, line.surface, polygon_edge,
                              contact_vertex(mesh, polygon_edge, end.on_second)},
                             end.on_first,
                             true});
                    }
                    continue;
                }
                const Point<2> point =
                    segment_segment_intersection(curve_segment, line_segment).value();
                intersections.push_back(
                    {j,
                     {point, line.surface, polygon_edge,
                      contact_vertex(mesh, polygon_edge, detection.second)},
                     detection.first});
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
    const index_t last_edge = curve.nb_edges() - 1;
    const index_t first_vertex = curve.edge_vertex(EdgeVertex{0, 0});
    const index_t last_vertex = curve.edge_vertex(EdgeVertex{last_edge, 1});
    if (intersections.empty()) {
        for (const Surface<2>& surface : section.surfaces())
            add_part_from_curve_vertex(section, curve, first_vertex, surface, parts);
        return parts;
    }
    // An end lying on the border of a surface is reached by the walks from
    // its crossing in that surface: it is not pending there.
    const auto on_border = [&](index_t end, const Surface<2>& surface) {
        return std::any_of(intersections.begin(), intersections.end(),
                           [&](const CurveBorderIntersection& c) {
                               return c.point.surface->id() == surface.id() &&
                                      ((end == first_vertex && c.curve_edge == 0 &&
                                        c.curve_position == Position::vertex0) ||
                                       (end == last_vertex && c.curve_edge == last_edge &&
                                        c.curve_position == Position::vertex1));
                           });
    };
    std::vector<index_t> ends{first_vertex};
    if (last_vertex != first_vertex)
        ends.push_back(last_vertex);
    PendingCurveEnds pending_ends;
    for (const index_t end : ends) {
        for (const Surface<2>& surface : section.surfaces()) {
            if (!on_border(end, surface))
                pending_ends.emplace(end, surface.id());
        }
    }
    VisitedIntersections visited(2 * intersections.size(), false);
    while (true) {
        // Scanned from the start each time: a partitioner may have visited
        // intersections of any rank.
        const auto unvisited = std::find(visited.begin(), visited.end(), false);
        if (unvisited == visited.end())
            break;
        const auto flag = static_cast<std::size_t>(unvisited - visited.begin());
        const std::size_t i = flag / 2;
        const bool forward = flag % 2 == 1;
        mark_visited(intersections, visited, i, forward);
        const auto& intersection = intersections[i];
        // A crossing at a curve vertex starts walks only along the curve
        // edge that leaves it: the other side belongs to the crossing found
        // on the neighbouring curve edge.
        if (intersection.curve_position ==
            (forward ? Position::vertex1 : Position::vertex0)) {
            continue;
        }
        const Point<2>& target = curve.point(curve.edge_vertex(
            EdgeVertex{intersection.curve_edge, static_cast<local_index_t>(forward)}));
        const auto entry =
            StratigraphicCurvePartitioner::entry_edge(section, intersection, target);
        if (!entry)
            continue;
        StratigraphicCurvePartitioner partitioner{
            section, curve, intersection, forward, *entry, intersections, visited,
            pending_ends};
        parts.push_back(partitioner.get_next_path());
    }
    for (const index_t end : ends) {
        for (const Surface<2>& surface : section.surfaces()) {
            if (pending_ends.contains(std::make_pair(end, surface.id())))
                add_part_from_curve_vertex(section, curve, end, surface, parts);
        }
    }
    return parts;
}

absl::optional<PolygonEdge> StratigraphicCurvePartitioner::entry_edge(
    const StratigraphicSection& section, const CurveBorderIntersection& intersection,
    const Point<2>& target) {
    const Surface<2>& surface = *intersection.point.surface;
    const auto& mesh = surface.mesh();
    const auto image = [&](index_t vertex) {
        return section.stratigraphic_coordinates(surface, vertex);
    };
    const index_t apex_vertex = intersection.point.vertex;
    if (apex_vertex == NO_ID) {
        // Inside a border edge: the surface lies on its left.
        const PolygonEdge& border = intersection.point.polygon_edge;
        const auto ends = mesh.polygon_edge_vertices(border);
        if (point_side_to_segment(target, Segment<2>{image(ends[0]), image(ends[1])}) ==
            Side::positive) {
            return border;
        }
        return absl::nullopt;
    }
    // At a mesh vertex: the fan triangle whose corner there holds the
    // direction toward the target, the corner's first edge included (when
    // it is no border edge), its second edge left to the next triangle.
    const Point<2> apex = image(apex_vertex);
    for (const PolygonVertex& around : mesh.polygons_around_vertex(apex_vertex)) {
        const Point<2> first = image(mesh.polygon_vertex(mesh.next_polygon_vertex(around)));
        const Point<2> second =
            image(mesh.polygon_vertex(mesh.previous_polygon_vertex(around)));
        const Side to_first = point_side_to_segment(target, Segment<2>{apex, first});
        if (to_first == Side::negative ||
            point_side_to_segment(target, Segment<2>{apex, second}) != Side::negative) {
            continue;
        }
        const PolygonEdge leaving{around.polygon_id, around.vertex_id};
        if (to_first == Side::zero && !mesh.polygon_adjacent(leaving))
            continue;
        return leaving;
    }
    return absl::nullopt;
}

StratigraphicCurvePartitioner::StratigraphicCurvePartitioner(
    const StratigraphicSection& section, const EdgedCurve<2>& curve,
    const CurveBorderIntersection& intersection, bool walk_forward,
    const PolygonEdge& entry, const std::vector<CurveBorderIntersection>& intersections,
    VisitedIntersections& visited, PendingCurveEnds& pending_ends)
    : StratigraphicCurvePathfinderBase(section, curve, *intersection.point.surface),
      intersections(intersections),
      visited(visited),
      pending_ends(pending_ends) {
    edge = intersection.curve_edge;
    forward = walk_forward;
    next.point = curve.point(
        curve.edge_vertex(EdgeVertex{edge, static_cast<local_index_t>(forward)}));
    current = intersection.point;
    next.surface = intersection.point.surface;
    next.polygon_edge = PolygonEdge{NO_ID, 0};
    next.vertex = NO_ID;
    segment = Segment<2>{current.point, next.point};
    first = true;
    steps.clear();
    path.push_back(intersection.point);
    record_step(entry);
    stop_where_the_curve_joins_the_border();
}

void StratigraphicCurvePartitioner::stop_where_the_curve_joins_the_border() {
    stop.reset();
    double nearest = 0;
    for (std::size_t i = 0; i < intersections.size(); ++i) {
        const auto& candidate = intersections[i];
        if (!candidate.along_line || candidate.curve_edge != edge ||
            candidate.point.surface->id() != surface.id() ||
            point_segment_position(candidate.point.point, segment) != Position::inside) {
            continue;
        }
        const double distance = squared_distance(candidate.point.point, current.point);
        if (!stop || distance < nearest) {
            stop = i;
            nearest = distance;
        }
    }
    if (stop) {
        next.point = intersections[*stop].point.point;
        segment = Segment<2>{current.point, next.point};
    }
}

void StratigraphicCurvePartitioner::end_on(std::size_t intersection) {
    // The walk from that crossing back along this stretch is this one.
    mark_visited(intersections, visited, intersection, !forward);
    path.push_back(intersections[intersection].point);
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
            if (stop) {
                end_on(*stop);
                return std::move(path);
            }
            next.polygon_edge = step.edge;
            path.push_back(next);
            if (at_curve_end()) {
                pending_ends.erase(std::make_pair(
                    curve.edge_vertex(
                        EdgeVertex{edge, static_cast<local_index_t>(forward ? 1 : 0)}),
                    surface.id()));
                return std::move(path);
            }
            advance_to_next_curve_edge();
            stop_where_the_curve_joins_the_border();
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
    Point<2> point;
    Position on_border = detection.second;
    if (detection.first == Position::parallel) {
        // The segment goes on along the border edge: the part ends where
        // they start sharing their way.
        const auto ends = overlap_ends(segment, border_segment);
        const auto& start =
            *std::min_element(ends.begin(), ends.end(), [&](const auto& a, const auto& b) {
                return squared_distance(a.point, current.point) <
                       squared_distance(b.point, current.point);
            });
        point = start.point;
        on_border = start.on_second;
    } else {
        point = segment_segment_intersection(segment, border_segment).value();
    }
    const index_t vertex = contact_vertex(mesh, border, on_border);
    // A crossing at a mesh vertex is matched by the vertex alone: the two
    // computed points may differ there. The crossing found on the curve edge
    // being walked is preferred: the curve may meet one border point twice.
    const auto matches = [&](const StratigraphicPathPoint& candidate) {
        if (candidate.surface->id() != surface.id() || candidate.vertex != vertex)
            return false;
        return vertex != NO_ID ||
               (candidate.polygon_edge == border && close_enough(candidate.point, point));
    };
    for (const bool same_edge : {true, false}) {
        for (std::size_t i = 0; i < intersections.size(); ++i) {
            if ((same_edge && intersections[i].curve_edge != edge) ||
                !matches(intersections[i].point)) {
                continue;
            }
            end_on(i);
            return;
        }
    }
    throw QuarzelException(
        "[cut_curve_by_model_boundaries] Couldn't find a corresponding intersection "
        "point");
}

}  // namespace detail
}  // namespace lithra
