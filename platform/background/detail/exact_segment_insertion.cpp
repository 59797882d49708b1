/*
 * Builds a CGAL constrained Delaunay triangulation that computes constraint crossings exactly,
 * from the exact mesh points, the kept and border mesh edges, and the segments, then maps it back
 * onto the mesh. ExactInsertion drives this in a fixed order. build_triangulation inserts
 * everything. collect_faces places each face by its exact centroid and numbers new vertices after
 * the mesh's. collect_pieces walks each constraint's vertex chain, reading the numbers
 * collect_faces assigned. ExactInsertion borrows the caller's ExactPlanarPoints by reference and
 * appends each new exact point, so a later call on the grown mesh starts from exact coordinates
 * again. Doubles handed back come from nearest_double, which rounds to nearest with ties to even.
 */
#include "platform/background/detail/exact_segment_insertion.h"

#include <cstdint>
#include <cstring>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {

namespace {

using Kernel = CGAL::Epeck;
using ExactPoint = Kernel::Point_2;

// VertexInfo: the mesh vertex of a triangulation vertex; NO_ID until the
// vertex is known to belong to the result (CGAL leaves a plain integer
// uninitialised, hence the wrapper).
struct VertexInfo {
    // When two mesh vertices have the same exact point, the triangulation returns one vertex for
    // both, and this field keeps the first index. Segment ends and crossings stay NO_ID unless
    // collect_faces finds them in a face inside the mesh.
    index_t mesh_vertex{NO_ID};
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Constrained =
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure,
                                               CGAL::Exact_intersections_tag>;
using Triangulation = CGAL::Constrained_triangulation_plus_2<Constrained>;
using VertexHandle = Triangulation::Vertex_handle;
using ConstraintId = Triangulation::Constraint_id;

// Copies the IEEE-754 bits instead of casting the pointer. Of two adjacent doubles, exactly one
// has an even last significand bit.
bool has_even_mantissa(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 1U) == 0;
}

// nearest_double: the double nearest to an exact coordinate, ties to even.
// The interval approximation settles the common case (a coordinate that is
// a double) without exact arithmetic.
double nearest_double(const Kernel::FT& value) {
    // A lazy number whose interval has collapsed is that double exactly, for example every
    // coordinate that came in through append, so no exact evaluation is needed.
    const auto approximate = CGAL::to_interval(value);
    if (approximate.first == approximate.second) {
        return approximate.first;
    }
    const auto& exact = CGAL::exact(value);
    using Exact = std::decay_t<decltype(exact)>;
    const auto bounds = CGAL::to_interval(exact);
    if (bounds.first == bounds.second) {
        return bounds.first;
    }
    // The midpoint of the bounds is computed in exact rationals. For example, the value 1 + 2^-53
    // sits exactly between 1 and 1 + 2^-52, and the tie goes to 1, whose last bit is 0.
    const Exact middle = (Exact(bounds.first) + Exact(bounds.second)) / Exact(2);
    if (exact < middle) {
        return bounds.first;
    }
    if (exact > middle) {
        return bounds.second;
    }
    return has_even_mantissa(bounds.first) ? bounds.first : bounds.second;
}

// without_negative_zero: an interval around 0 may give -0, which prints and
// hashes differently from the 0 of the same point computed elsewhere.
double without_negative_zero(double value) {
    // -0 == 0 holds, so both zeros map to +0.0.
    return value == 0 ? 0.0 : value;
}

Point<2> rounded(const ExactPoint& point) {
    return Point<2>{{without_negative_zero(nearest_double(point.x())),
                     without_negative_zero(nearest_double(point.y()))}};
}

// ExactBox: a box that contains the exact points, from their interval
// approximations; meeting it is necessary to meet the mesh.
struct ExactBox {
    // max below min marks a box that has no point yet, and the first add replaces both bounds.
    double min[2]{0, 0};
    double max[2]{-1, -1};

    // Widening by each coordinate's interval keeps every exact point inside the box even when it
    // is not a double.
    void add(const ExactPoint& point) {
        const std::pair<double, double> intervals[2] = {CGAL::to_interval(point.x()),
                                                        CGAL::to_interval(point.y())};
        for (int axis = 0; axis < 2; ++axis) {
            if (max[axis] < min[axis]) {
                min[axis] = intervals[axis].first;
                max[axis] = intervals[axis].second;
            } else {
                min[axis] = std::min(min[axis], intervals[axis].first);
                max[axis] = std::max(max[axis], intervals[axis].second);
            }
        }
    }
    // meets compares doubles only, which is exact.
    bool meets(const SegmentToInsert& segment) const {
        // Compares only the segment's per-axis extent with the box. A diagonal segment passing
        // outside a corner still counts as meeting, which is harmless because the exact
        // triangulation decides what it really crosses.
        for (int axis = 0; axis < 2; ++axis) {
            const double a = segment.from.value(static_cast<local_index_t>(axis));
            const double b = segment.to.value(static_cast<local_index_t>(axis));
            if (std::max(a, b) < min[axis] || std::min(a, b) > max[axis]) {
                return false;
            }
        }
        return true;
    }
};

// ConstraintTag: what an inserted constraint stands for.
struct ConstraintTag {
    // is_segment selects whether index refers to the segments span or to the mesh edges.
    bool is_segment;
    index_t index;
};

}  // namespace

// Hides the CGAL point type from the header. points[v] is the exact point of mesh vertex v.
struct ExactPlanarPoints::Impl {
    std::vector<ExactPoint> points;
};

ExactPlanarPoints::ExactPlanarPoints() : impl_(new Impl) {}
ExactPlanarPoints::~ExactPlanarPoints() = default;
ExactPlanarPoints::ExactPlanarPoints(ExactPlanarPoints&&) noexcept = default;
ExactPlanarPoints& ExactPlanarPoints::operator=(ExactPlanarPoints&&) noexcept = default;

std::unique_ptr<ExactPlanarPoints> ExactPlanarPoints::clone() const {
    auto copy = std::make_unique<ExactPlanarPoints>();
    copy->impl_->points = impl_->points;
    return copy;
}

index_t ExactPlanarPoints::nb_points() const {
    return static_cast<index_t>(impl_->points.size());
}

// A double is exactly representable as a rational, so the stored point equals the given
// coordinates with no rounding.
void ExactPlanarPoints::append(const Point<2>& point) {
    impl_->points.emplace_back(point.value(0), point.value(1));
}

// ExactInsertion: the steps of insert_segments_exactly, with access to the
// exact points.
struct ExactInsertion {
    // Bound by reference: mesh_vertex appends new exact points here, keeping points[v] matched to
    // vertex v for the next insertion.
    ExactInsertion(ExactPlanarPoints& exact_points, const SurfaceMesh<2>& surface)
        : points(exact_points.impl_->points), mesh(surface) {}

    std::vector<ExactPoint>& points;
    const SurfaceMesh<2>& mesh;
    Triangulation triangulation;
    std::vector<VertexHandle> mesh_handles;
    std::vector<std::pair<ConstraintId, ConstraintTag>> constraints;
    std::vector<std::array<VertexHandle, 2>> segment_handles;
    // senses: the orientation of each mesh triangle, COLLINEAR for a flat
    // one (which contains nothing).
    std::vector<CGAL::Orientation> senses;

    ExactInsertionResult run(absl::Span<const bool> kept_edges,
                             absl::Span<const SegmentToInsert> segments) {
        ExactInsertionResult result;
        const index_t nb_vertices = mesh.nb_vertices();
        if (points.size() != nb_vertices ||
            kept_edges.size() != mesh.edges().nb_edges()) {
            throw QuarzelException(
                "[BackgroundSurfaceInserter::insert_curve_edges] The surface has ",
                nb_vertices, " vertices but ", points.size(),
                " exact points: it was changed by another builder than the background "
                "surface's.");
        }
        // Filled with NO_ID first, so the early return below reports every end as outside.
        result.segment_ends.assign(segments.size(), {NO_ID, NO_ID});
        ExactBox box;
        for (const auto& point : points) {
            box.add(point);
        }
        bool meets = false;
        for (const auto& segment : segments) {
            meets = meets || box.meets(segment);
        }
        // When no segment overlaps the exact bounding box, or the mesh has no polygon, the result
        // stays unchanged with changed false.
        if (!meets || mesh.nb_polygons() == 0) {
            return result;
        }
        // Set as soon as some segment overlaps the box, even if it then crosses no triangle.
        result.changed = true;
        build_triangulation(kept_edges, segments, box);
        collect_faces(result);
        collect_pieces(result);
        // Segments skipped by the box test keep null handles. An end outside the mesh keeps NO_ID,
        // because collect_faces numbers only vertices of faces inside the mesh.
        for (index_t s = 0; s < segment_handles.size(); ++s) {
            for (local_index_t end = 0; end < 2; ++end) {
                const auto handle = segment_handles[s][end];
                if (handle != VertexHandle()) {
                    result.segment_ends[s][end] = handle->info().mesh_vertex;
                }
            }
        }
        return result;
    }

    // border_edges: the edges of one polygon only.
    std::vector<bool> border_edges() const {
        // Counts the polygons around each edge. A count of 1 marks a border edge, while an edge
        // with no polygon is not a border.
        std::vector<index_t> nb_polygons(mesh.edges().nb_edges(), 0);
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            for (local_index_t k = 0; k < mesh.nb_polygon_edges(t); ++k) {
                ++nb_polygons[mesh.polygon_edge({t, k})];
            }
        }
        std::vector<bool> border(nb_polygons.size());
        for (index_t e = 0; e < nb_polygons.size(); ++e) {
            border[e] = nb_polygons[e] == 1;
        }
        return border;
    }

    void build_triangulation(absl::Span<const bool> kept_edges,
                             absl::Span<const SegmentToInsert> segments,
                             const ExactBox& box) {
        const index_t nb_vertices = mesh.nb_vertices();
        mesh_handles.resize(nb_vertices);
        for (index_t v = 0; v < nb_vertices; ++v) {
            // Inserting a point that is already present returns the existing vertex, so duplicate
            // mesh points share one handle.
            mesh_handles[v] = triangulation.insert(points[v]);
            if (mesh_handles[v]->info().mesh_vertex == NO_ID) {
                mesh_handles[v]->info().mesh_vertex = v;
            }
        }
        const auto border = border_edges();
        const auto& edges = mesh.edges();
        for (index_t e = 0; e < edges.nb_edges(); ++e) {
            // Constraining every border edge keeps each face wholly inside or wholly outside the
            // mesh, which the centroid test in parent relies on.
            if (kept_edges[e] || border[e]) {
                const auto& ends = edges.edge_vertices(e);
                add_constraint(mesh_handles[ends[0]], mesh_handles[ends[1]], {false, e});
            }
        }
        segment_handles.assign(segments.size(), {VertexHandle(), VertexHandle()});
        for (index_t s = 0; s < segments.size(); ++s) {
            if (!box.meets(segments[s])) {
                continue;
            }
            const auto from = triangulation.insert(
                ExactPoint(segments[s].from.value(0), segments[s].from.value(1)));
            const auto to = triangulation.insert(
                ExactPoint(segments[s].to.value(0), segments[s].to.value(1)));
            segment_handles[s] = {from, to};
            add_constraint(from, to, {true, s});
        }
        // Only the first three corners are used, so polygons are taken as triangles. Orientation
        // is computed on exact points, so a triangle that is flat in exact terms is marked
        // COLLINEAR and skipped by parent.
        senses.resize(mesh.nb_polygons());
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            const auto corners = mesh.polygon_vertices(t);
            senses[t] = CGAL::orientation(points[corners[0]], points[corners[1]],
                                          points[corners[2]]);
        }
    }

    void add_constraint(VertexHandle from, VertexHandle to, ConstraintTag tag) {
        // Equal handles arise from a zero-length segment or from duplicate mesh points. No
        // constraint and no tag is recorded for them.
        if (from == to) {
            return;
        }
        constraints.emplace_back(triangulation.insert_constraint(from, to), tag);
    }

    // parent: the mesh triangle containing the point, NO_ID outside the
    // mesh. Used with a face's centroid: since every border edge of the
    // mesh is constrained, a face lies wholly inside or wholly outside, and
    // its centroid is strictly inside it.
    index_t parent(const ExactPoint& point) const {
        // Scans every triangle for each query, in index order, and returns the first one whose
        // closed area holds the point. For a counter-clockwise triangle, whose sense is +1, a
        // point on edge ab gives 0 there, which is not -1, so the point is accepted.
        for (index_t t = 0; t < senses.size(); ++t) {
            const auto sense = senses[t];
            if (sense == CGAL::COLLINEAR) {
                continue;
            }
            const auto corners = mesh.polygon_vertices(t);
            const ExactPoint& a = points[corners[0]];
            const ExactPoint& b = points[corners[1]];
            const ExactPoint& c = points[corners[2]];
            if (CGAL::orientation(a, b, point) != -sense &&
                CGAL::orientation(b, c, point) != -sense &&
                CGAL::orientation(c, a, point) != -sense) {
                return t;
            }
        }
        return NO_ID;
    }

    // Numbers a vertex lazily and only once. With 10 mesh vertices, the first new vertex gets 10,
    // and its exact point goes to points[10].
    index_t mesh_vertex(VertexHandle vertex, ExactInsertionResult& result) {
        auto& info = vertex->info();
        if (info.mesh_vertex == NO_ID) {
            info.mesh_vertex =
                mesh.nb_vertices() + static_cast<index_t>(result.new_points.size());
            points.push_back(vertex->point());
            result.new_points.push_back(rounded(vertex->point()));
        }
        return info.mesh_vertex;
    }

    void collect_faces(ExactInsertionResult& result) {
        const index_t nb_triangles = mesh.nb_polygons();
        std::vector<bool> kept(nb_triangles, false);
        for (auto face = triangulation.finite_faces_begin();
             face != triangulation.finite_faces_end(); ++face) {
            const std::array<VertexHandle, 3> corners{face->vertex(0), face->vertex(1),
                                                      face->vertex(2)};
            // The centroid is computed exactly, so it lies strictly inside the face.
            const index_t triangle = parent(CGAL::centroid(
                corners[0]->point(), corners[1]->point(), corners[2]->point()));
            if (triangle == NO_ID) {
                continue;
            }
            std::array<index_t, 3> vertices;
            for (local_index_t k = 0; k < 3; ++k) {
                vertices[k] = mesh_vertex(corners[k], result);
            }
            // Sorted vertex triples are compared: a face with the same three vertices as its
            // parent is that triangle unchanged, so it is marked kept and not emitted again.
            auto old_vertices = mesh.polygon_vertices(triangle);
            auto sorted = vertices;
            std::sort(sorted.begin(), sorted.end());
            std::sort(old_vertices.begin(), old_vertices.end());
            if (std::equal(sorted.begin(), sorted.end(), old_vertices.begin())) {
                kept[triangle] = true;
                continue;
            }
            result.new_triangles.push_back(vertices);
            result.new_triangle_parents.push_back(triangle);
        }
        result.removed_triangles.resize(nb_triangles);
        // Any mesh triangle not reproduced exactly is flagged removed, and the faces emitted above
        // cover its area.
        for (index_t t = 0; t < nb_triangles; ++t) {
            result.removed_triangles[t] = !kept[t];
        }
    }

    void collect_pieces(ExactInsertionResult& result) {
        // The unordered vertex pair is the key, so an edge lying on both a segment and a mesh
        // edge, or on two segments, becomes one piece listing all of them. Its vertex order comes
        // from the first constraint that reaches it.
        absl::flat_hash_map<std::pair<index_t, index_t>, index_t> piece_of_pair;
        for (const auto& constraint : constraints) {
            const auto& tag = constraint.second;
            VertexHandle previous;
            for (const auto vertex :
                 triangulation.vertices_in_constraint(constraint.first)) {
                if (previous != VertexHandle()) {
                    // Reads the numbers assigned by collect_faces, so this step must run after it.
                    // Vertices left at NO_ID lie outside the mesh.
                    const index_t from = previous->info().mesh_vertex;
                    const index_t to = vertex->info().mesh_vertex;
                    // A piece with an end outside the mesh is outside too:
                    // the mesh is a union of closed triangles.
                    if (from != NO_ID && to != NO_ID) {
                        const auto key = std::minmax(from, to);
                        auto found = piece_of_pair.try_emplace(
                            key, static_cast<index_t>(result.pieces.size()));
                        if (found.second) {
                            result.pieces.emplace_back();
                            result.pieces.back().vertices = {from, to};
                        }
                        auto& piece = result.pieces[found.first->second];
                        if (tag.is_segment) {
                            piece.segments.push_back(tag.index);
                        } else {
                            piece.old_edges.push_back(tag.index);
                        }
                    }
                }
                previous = vertex;
            }
        }
    }
};

ExactInsertionResult insert_segments_exactly(ExactPlanarPoints& points,
                                             const SurfaceMesh<2>& mesh,
                                             absl::Span<const bool> kept_edges,
                                             absl::Span<const SegmentToInsert> segments) {
    // Each call builds a fresh triangulation. Only the appended exact points outlive it.
    ExactInsertion insertion{points, mesh};
    return insertion.run(kept_edges, segments);
}

}  // namespace detail
}  // namespace lithra
