#include "platform/explicit/detail/section_arrangement.h"

#include <algorithm>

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

std::vector<Traits::Curve_2> clipped_pieces(
    const BoundingBox<2>& box, const std::vector<const EdgedCurve<2>*>& curves) {
    const Kernel::Point_2 low = exact_point(box.min());
    const Kernel::Point_2 high = exact_point(box.max());
    const Kernel::Point_2 low_right{high.x(), low.y()};
    const Kernel::Point_2 high_left{low.x(), high.y()};
    std::vector<Traits::Curve_2> pieces{
        {Kernel::Segment_2{low, low_right}, 0},
        {Kernel::Segment_2{low_right, high}, 1},
        {Kernel::Segment_2{high, high_left}, 2},
        {Kernel::Segment_2{high_left, low}, 3},
    };
    const Kernel::Iso_rectangle_2 rectangle{low, high};
    for (index_t c = 0; c < curves.size(); ++c) {
        const EdgedCurve<2>& curve = *curves[c];
        for (index_t e = 0; e < curve.nb_edges(); ++e) {
            const auto& vertices = curve.edge_vertices(e);
            const Kernel::Point_2 from = exact_point(curve.point(vertices[0]));
            const Kernel::Point_2 to = exact_point(curve.point(vertices[1]));
            if (from == to)
                continue;
            const auto clipped =
                CGAL::intersection(Kernel::Segment_2{from, to}, rectangle);
            if (!clipped)
                continue;
            // A single point is a touch of the outline from outside: it
            // changes nothing inside the box.
            const auto* segment = boost::get<Kernel::Segment_2>(&*clipped);
            if (segment == nullptr || segment->is_degenerate())
                continue;
            pieces.emplace_back(*segment, nb_box_sides + c);
        }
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
    const BoundingBox<2>& box, const std::vector<const EdgedCurve<2>*>& curves) {
    Arrangement arrangement;
    const auto pieces = clipped_pieces(box, curves);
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
