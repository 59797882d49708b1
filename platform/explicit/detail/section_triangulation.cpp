#include "platform/explicit/detail/section_triangulation.h"

#include <algorithm>
#include <deque>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

// Indices default to NO_ID so that vertices and faces the refinement
// creates are recognisable.
struct ElementId {
    index_t value{NO_ID};
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<
    ElementId, Kernel, CGAL::Delaunay_mesh_vertex_base_2<Kernel>>;
using FaceBase =
    CGAL::Triangulation_face_base_with_info_2<ElementId, Kernel,
                                              CGAL::Delaunay_mesh_face_base_2<Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt =
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
// The "plus" triangulation keeps, per inserted segment, the vertices the
// refinement puts on it: these are the line meshes.
using CdtPlus = CGAL::Constrained_triangulation_plus_2<Cdt>;
using Criteria = CGAL::Delaunay_mesh_size_criteria_2<CdtPlus>;
using VertexHandle = CdtPlus::Vertex_handle;
using FaceHandle = CdtPlus::Face_handle;

// The shape bound of the refinement: no angle under about 20.6 degrees.
constexpr double shape_bound = 0.125;

}  // namespace

SectionTriangulation triangulate_section(const TriangulationInput& input,
                                         const char* operation) {
    CdtPlus cdt;
    std::vector<VertexHandle> handles;
    handles.reserve(input.points.size());
    for (index_t v = 0; v < input.points.size(); ++v) {
        const auto& point = input.points[v];
        VertexHandle handle = cdt.insert(Kernel::Point_2{point.value(0), point.value(1)});
        if (handle->info().value != NO_ID) {
            throw QuarzelException("[", operation,
                                   "] Two junctions of the curves are too close to be "
                                   "told apart in double precision.");
        }
        handle->info().value = v;
        handles.push_back(handle);
    }
    std::vector<CdtPlus::Constraint_id> constraints;
    constraints.reserve(input.segments.size());
    for (const auto& segment : input.segments) {
        constraints.push_back(cdt.insert_constraint(handles[segment.vertices[0]],
                                                    handles[segment.vertices[1]]));
    }
    bool crossing = cdt.number_of_vertices() != input.points.size();
    for (const auto& constraint : constraints) {
        crossing =
            crossing || std::distance(cdt.vertices_in_constraint_begin(constraint),
                                      cdt.vertices_in_constraint_end(constraint)) != 2;
    }
    if (crossing) {
        throw QuarzelException("[", operation,
                               "] Pieces of the curves cross or touch once rounded "
                               "to double precision.");
    }
    // The refinement splits segments and places circumcentres in doubles:
    // around features finer than the resolution those points fall onto
    // existing ones and the triangulation is corrupted, so refuse them here.
    // A point near a segment is seen from the triangles along the segment:
    // were it hidden behind a farther apex, that apex's circle through the
    // segment's ends would contain it.
    const double squared_resolution = input.resolution * input.resolution;
    bool too_close = false;
    for (auto face : cdt.finite_face_handles()) {
        for (int k = 0; k < 3 && !too_close; ++k) {
            const auto& from = face->vertex(cdt.ccw(k))->point();
            const auto& to = face->vertex(cdt.cw(k))->point();
            too_close = CGAL::squared_distance(from, to) < squared_resolution ||
                        (face->is_constrained(k) &&
                         CGAL::squared_distance(face->vertex(k)->point(),
                                                Kernel::Segment_2{from, to}) <
                             squared_resolution);
        }
        if (too_close) {
            throw QuarzelException("[", operation,
                                   "] Two junctions of the curves are too close to be "
                                   "told apart in double precision.");
        }
    }

    CGAL::refine_Delaunay_mesh_2(cdt, Criteria{shape_bound, input.max_edge_length});

    SectionTriangulation result;
    result.points = input.points;
    for (auto vertex : cdt.finite_vertex_handles()) {
        if (vertex->info().value != NO_ID)
            continue;
        vertex->info().value = static_cast<index_t>(result.points.size());
        result.points.push_back(Point<2>{{vertex->point().x(), vertex->point().y()}});
        handles.push_back(vertex);
    }
    for (index_t s = 0; s < constraints.size(); ++s) {
        auto& chain = result.chains.emplace_back();
        for (auto vertex = cdt.vertices_in_constraint_begin(constraints[s]);
             vertex != cdt.vertices_in_constraint_end(constraints[s]); ++vertex) {
            chain.push_back((*vertex)->info().value);
        }
        if (chain.front() != input.segments[s].vertices[0]) {
            std::reverse(chain.begin(), chain.end());
        }
    }

    for (auto face : cdt.finite_face_handles()) {
        face->info().value = static_cast<index_t>(result.triangles.size());
        result.triangles.push_back({face->vertex(0)->info().value,
                                    face->vertex(1)->info().value,
                                    face->vertex(2)->info().value});
    }
    result.adjacents.resize(result.triangles.size());
    result.constrained.resize(result.triangles.size());
    for (auto face : cdt.finite_face_handles()) {
        const index_t t = face->info().value;
        for (int k = 0; k < 3; ++k) {
            const FaceHandle neighbor = face->neighbor(k);
            result.adjacents[t][k] =
                cdt.is_infinite(neighbor) ? NO_ID : neighbor->info().value;
            result.constrained[t][k] = face->is_constrained(k);
        }
    }

    // Regions: the triangles on each side of every piece of segment get the
    // segment's regions, then spread across unconstrained edges. Any
    // disagreement means the rounded segments no longer enclose the regions
    // the exact computation found.
    const auto fail = [&] {
        throw QuarzelException("[", operation,
                               "] A triangle could not be given a single region once "
                               "the curves were rounded to double precision.");
    };
    result.triangle_faces.assign(result.triangles.size(), NO_ID);
    std::deque<index_t> to_spread;
    const auto assign = [&](const FaceHandle& face, index_t region) {
        if (cdt.is_infinite(face)) {
            if (region != NO_ID)
                fail();
            return;
        }
        if (region == NO_ID)
            fail();
        index_t& label = result.triangle_faces[face->info().value];
        if (label == region)
            return;
        if (label != NO_ID)
            fail();
        label = region;
        to_spread.push_back(face->info().value);
    };
    for (index_t s = 0; s < constraints.size(); ++s) {
        const auto& chain = result.chains[s];
        for (index_t i = 0; i + 1 < chain.size(); ++i) {
            FaceHandle face;
            int opposite = 0;
            if (!cdt.is_edge(handles[chain[i]], handles[chain[i + 1]], face, opposite)) {
                fail();
            }
            // In a counter-clockwise face, the edge opposite vertex k runs
            // from vertex ccw(k) to vertex cw(k) with the face on its left.
            const bool face_on_left =
                face->vertex(cdt.ccw(opposite)) == handles[chain[i]];
            const FaceHandle other = face->neighbor(opposite);
            assign(face_on_left ? face : other, input.segments[s].left_face);
            assign(face_on_left ? other : face, input.segments[s].right_face);
        }
    }
    while (!to_spread.empty()) {
        const index_t t = to_spread.front();
        to_spread.pop_front();
        for (int k = 0; k < 3; ++k) {
            const index_t neighbor = result.adjacents[t][k];
            if (result.constrained[t][k] || neighbor == NO_ID)
                continue;
            index_t& label = result.triangle_faces[neighbor];
            if (label == NO_ID) {
                label = result.triangle_faces[t];
                to_spread.push_back(neighbor);
            } else if (label != result.triangle_faces[t]) {
                fail();
            }
        }
    }
    if (std::find(result.triangle_faces.begin(), result.triangle_faces.end(), NO_ID) !=
        result.triangle_faces.end()) {
        fail();
    }
    return result;
}

}  // namespace detail
}  // namespace lithra
