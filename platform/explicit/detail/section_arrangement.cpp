#include "platform/explicit/detail/section_arrangement.h"

#include <algorithm>
#include <array>

#include <CGAL/Arr_consolidated_curve_data_traits_2.h>
#include <CGAL/Arr_extended_dcel.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

namespace lithra {
namespace detail {
namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using SegmentTraits = CGAL::Arr_segment_traits_2<Kernel>;
// Each piece keeps the list of sources (box sides, curves) it lies on; the
// list of overlapping pieces is the union of theirs.
using Traits = CGAL::Arr_consolidated_curve_data_traits_2<SegmentTraits, index_t>;
// Vertex and face data: their index (NO_ID for the outside face); halfedge
// data: whether the edge is already in a line.
using Dcel = CGAL::Arr_extended_dcel<Traits, index_t, bool, index_t>;
using Arrangement = CGAL::Arrangement_2<Traits, Dcel>;
using Halfedge = Arrangement::Halfedge_handle;

Kernel::Point_2 exact_point(const Point<2>& point) {
    return Kernel::Point_2{point.value(0), point.value(1)};
}

// sources_of: sorted, since the consolidated list keeps insertion order.
std::vector<index_t> sources_of(const Halfedge& halfedge) {
    const auto& data = halfedge->curve().data();
    std::vector<index_t> sources(data.begin(), data.end());
    std::sort(sources.begin(), sources.end());
    return sources;
}

// Segment: an input edge with its source, before clipping.
struct SourceSegment {
    Kernel::Segment_2 segment;
    index_t source;
};

// free_ends: per segment, whether its first / second end is a vertex of
// its curve that no other edge of the curve reaches.
std::vector<std::array<bool, 2>> free_ends(const EdgedCurve<2>& curve,
                                           const std::vector<index_t>& edges) {
    std::vector<index_t> degree(curve.nb_vertices(), 0);
    for (const index_t e : edges) {
        for (const index_t vertex : curve.edge_vertices(e))
            ++degree[vertex];
    }
    std::vector<std::array<bool, 2>> result;
    for (const index_t e : edges) {
        const auto& vertices = curve.edge_vertices(e);
        result.push_back({degree[vertices[0]] == 1, degree[vertices[1]] == 1});
    }
    return result;
}

// snapped_end: where the free end `end` of the segment from `from` must be
// moved so as to lie exactly on `target`: where the segment's line crosses
// `target` when that point is within `resolution` of `end` (the curve keeps
// its direction), else the point of `target` nearest to `end`.
Kernel::Point_2 snapped_end(const Kernel::Point_2& from, const Kernel::Point_2& end,
                            const Kernel::Segment_2& target, const Kernel::FT& squared_resolution) {
    const auto crossing = CGAL::intersection(Kernel::Line_2{from, end}, target);
    if (crossing) {
        if (const auto* point = boost::get<Kernel::Point_2>(&*crossing)) {
            if (CGAL::squared_distance(*point, end) <= squared_resolution)
                return *point;
        }
    }
    const Kernel::Line_2 line = target.supporting_line();
    const Kernel::Point_2 projection = line.projection(end);
    if (target.has_on(projection))
        return projection;
    return CGAL::squared_distance(end, target.source()) <=
                   CGAL::squared_distance(end, target.target())
               ? target.source()
               : target.target();
}

// snap_free_ends moves each free curve end lying within `resolution` of a
// segment it is not on (and that does not start or end at it) exactly onto
// the nearest such segment. Such an end is a junction that rounding put
// beside the curve it meets: left as it is, it would either cut a sliver
// piece off its curve or leave a gap no mesh in doubles can fill.
void snap_free_ends(std::vector<SourceSegment>& segments,
                    const std::vector<std::array<bool, 2>>& is_free, double resolution) {
    const Kernel::FT squared_resolution = Kernel::FT{resolution} * Kernel::FT{resolution};
    std::vector<CGAL::Bbox_2> boxes;
    boxes.reserve(segments.size());
    for (const auto& segment : segments) {
        const auto bbox = segment.segment.bbox();
        boxes.emplace_back(bbox.xmin() - resolution, bbox.ymin() - resolution,
                           bbox.xmax() + resolution, bbox.ymax() + resolution);
    }
    const std::vector<SourceSegment> original = segments;
    for (index_t s = 0; s < segments.size(); ++s) {
        for (int side = 0; side < 2; ++side) {
            if (!is_free[s][side])
                continue;
            const Kernel::Point_2 end = original[s].segment.vertex(side);
            const Kernel::Point_2 from = original[s].segment.vertex(1 - side);
            const auto end_box = end.bbox();
            index_t nearest = NO_ID;
            Kernel::FT nearest_distance = squared_resolution;
            for (index_t other = 0; other < original.size(); ++other) {
                if (other == s || !CGAL::do_overlap(boxes[other], end_box))
                    continue;
                const Kernel::Segment_2& target = original[other].segment;
                if (target.source() == end || target.target() == end)
                    continue;
                const Kernel::FT distance = CGAL::squared_distance(end, target);
                if (distance == 0) {
                    nearest = NO_ID;  // exactly on a curve already
                    break;
                }
                if (distance < nearest_distance ||
                    (nearest == NO_ID && distance == nearest_distance)) {
                    nearest = other;
                    nearest_distance = distance;
                }
            }
            if (nearest == NO_ID)
                continue;
            const Kernel::Point_2 moved =
                snapped_end(from, end, original[nearest].segment, squared_resolution);
            if (moved == from)
                continue;
            segments[s].segment = side == 0 ? Kernel::Segment_2{moved, segments[s].segment.target()}
                                            : Kernel::Segment_2{segments[s].segment.source(), moved};
        }
    }
}

std::vector<Traits::Curve_2> clipped_pieces(
    const BoundingBox<2>& box, const std::vector<const EdgedCurve<2>*>& curves,
    double resolution) {
    const Kernel::Point_2 low = exact_point(box.min());
    const Kernel::Point_2 high = exact_point(box.max());
    const Kernel::Point_2 low_right{high.x(), low.y()};
    const Kernel::Point_2 high_left{low.x(), high.y()};
    std::vector<SourceSegment> segments{
        {Kernel::Segment_2{low, low_right}, 0},
        {Kernel::Segment_2{low_right, high}, 1},
        {Kernel::Segment_2{high, high_left}, 2},
        {Kernel::Segment_2{high_left, low}, 3},
    };
    std::vector<std::array<bool, 2>> is_free(segments.size(), {false, false});
    for (index_t c = 0; c < curves.size(); ++c) {
        const EdgedCurve<2>& curve = *curves[c];
        std::vector<index_t> edges;
        for (index_t e = 0; e < curve.nb_edges(); ++e) {
            const auto& vertices = curve.edge_vertices(e);
            if (curve.point(vertices[0]) != curve.point(vertices[1]))
                edges.push_back(e);
        }
        const auto ends = free_ends(curve, edges);
        is_free.insert(is_free.end(), ends.begin(), ends.end());
        for (const index_t e : edges) {
            const auto& vertices = curve.edge_vertices(e);
            segments.push_back({Kernel::Segment_2{exact_point(curve.point(vertices[0])),
                                                  exact_point(curve.point(vertices[1]))},
                                nb_box_sides + c});
        }
    }
    snap_free_ends(segments, is_free, resolution);

    std::vector<Traits::Curve_2> pieces;
    const Kernel::Iso_rectangle_2 rectangle{low, high};
    for (index_t s = 0; s < segments.size(); ++s) {
        if (s < nb_box_sides) {
            pieces.emplace_back(segments[s].segment, segments[s].source);
            continue;
        }
        if (segments[s].segment.is_degenerate())
            continue;
        const auto clipped = CGAL::intersection(segments[s].segment, rectangle);
        if (!clipped)
            continue;
        // A single point is a touch of the outline from outside: it
        // changes nothing inside the box.
        const auto* segment = boost::get<Kernel::Segment_2>(&*clipped);
        if (segment == nullptr || segment->is_degenerate())
            continue;
        pieces.emplace_back(*segment, segments[s].source);
    }
    return pieces;
}

// is_junction: a vertex where a line must end. Along a line every inner
// vertex joins exactly two pieces with the same sources, so that each line
// comes from one set of curves and keeps it over its whole length.
bool is_junction(const Arrangement::Vertex_handle& vertex) {
    if (vertex->degree() != 2)
        return true;
    const auto first = vertex->incident_halfedges();
    auto second = first;
    ++second;
    return sources_of(first) != sources_of(second);
}

}  // namespace

SectionArrangement compute_section_arrangement(
    const BoundingBox<2>& box, const std::vector<const EdgedCurve<2>*>& curves,
    double resolution) {
    Arrangement arrangement;
    const auto pieces = clipped_pieces(box, curves, resolution);
    CGAL::insert(arrangement, pieces.begin(), pieces.end());

    SectionArrangement result;
    std::vector<bool> is_corner;
    for (auto vertex = arrangement.vertices_begin(); vertex != arrangement.vertices_end();
         ++vertex) {
        vertex->set_data(static_cast<index_t>(result.points.size()));
        const auto& point = vertex->point();
        result.points.push_back(Point<2>{
            {CGAL::to_double(point.x().exact()), CGAL::to_double(point.y().exact())}});
        is_corner.push_back(is_junction(vertex));
        if (is_corner.back())
            result.corners.push_back(vertex->data());
    }
    for (auto face = arrangement.faces_begin(); face != arrangement.faces_end(); ++face) {
        face->set_data(face->is_unbounded() ? NO_ID : result.nb_faces++);
    }
    for (auto edge = arrangement.edges_begin(); edge != arrangement.edges_end(); ++edge) {
        edge->set_data(false);
        edge->twin()->set_data(false);
    }

    // walk follows pieces from `start` to the next corner. Faces stay the
    // same along the way: at a vertex of degree two the next halfedge of
    // the face boundary is the only other piece.
    const auto walk = [&](Halfedge start) {
        ArrangementLine line;
        line.vertices.push_back(start->source()->data());
        line.left_face = start->face()->data();
        line.right_face = start->twin()->face()->data();
        Halfedge halfedge = start;
        while (true) {
            halfedge->set_data(true);
            halfedge->twin()->set_data(true);
            const auto sources = sources_of(halfedge);
            line.sources.insert(line.sources.end(), sources.begin(), sources.end());
            const index_t target = halfedge->target()->data();
            line.vertices.push_back(target);
            if (is_corner[target])
                break;
            halfedge = halfedge->next();
        }
        std::sort(line.sources.begin(), line.sources.end());
        line.sources.erase(std::unique(line.sources.begin(), line.sources.end()),
                           line.sources.end());
        result.lines.push_back(std::move(line));
    };
    for (auto vertex = arrangement.vertices_begin(); vertex != arrangement.vertices_end();
         ++vertex) {
        if (!is_corner[vertex->data()])
            continue;
        const auto first = vertex->incident_halfedges();
        auto incoming = first;
        do {
            if (!incoming->data())
                walk(incoming->twin());
        } while (++incoming != first);
    }
    // What is left are closed curves meeting nothing: each gets a corner.
    for (auto edge = arrangement.edges_begin(); edge != arrangement.edges_end(); ++edge) {
        if (edge->data())
            continue;
        Halfedge halfedge = edge;
        is_corner[halfedge->source()->data()] = true;
        result.corners.push_back(halfedge->source()->data());
        walk(halfedge);
    }
    std::sort(result.corners.begin(), result.corners.end());
    return result;
}

}  // namespace detail
}  // namespace lithra
