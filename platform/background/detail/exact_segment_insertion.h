// exact_segment_insertion.h: the exact kernel of the background surface:
// segments inserted into a small planar triangulation whose vertices keep
// exact rational coordinates.
//
//   detail::ExactPlanarPoints points;                 // one per mesh vertex
//   points.append(mesh.point(v));                     // for each vertex, in order
//   auto result = detail::insert_segments_exactly(points, mesh, kept_edges, segments);
//   // result.new_points, result.new_triangles, result.pieces ... (below)
//
// How the insertion works. A constrained Delaunay triangulation is built
// from the exact points of all mesh vertices, the mesh edges to keep (those
// the caller names, plus every border edge) and the segments (whole, not
// clipped) as constraints; crossings between constraints become new
// vertices at their exact intersection points. Mesh edges that are neither
// kept nor on the border may disappear: the region between kept edges is
// triangulated afresh, which keeps the triangles well shaped and adds no
// vertex where a segment crosses such an edge. As the border is
// constrained, each face of the triangulation lies wholly inside or wholly
// outside the mesh; a face belongs to the result when its exact centroid
// lies in a closed mesh triangle, which becomes its parent (the triangle
// its attribute values come from). What lies outside the mesh, including
// the outer parts of the segments, is dropped, which clips the segments to
// the domain exactly whatever its shape. Mesh vertices keep their indices;
// new vertices are numbered after them.
//
// Rounding: point coordinates handed back are the nearest doubles of the
// exact ones (ties to even), so the same exact point gives the same doubles
// in every surface that computes it (two cells sharing a side agree on where
// a curve crosses it). The exact points stay in ExactPlanarPoints so that a
// later insertion into the same mesh is exact too. A triangle that is
// counter-clockwise in exact coordinates may become flat or even reversed
// once rounded when it is a sliver narrower than the rounding error.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include "platform/geometry/point.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {
namespace detail {

// ExactPlanarPoints: the exact coordinates of the vertices of one planar
// mesh, index for index. Opaque outside the exact kernel.
class ExactPlanarPoints {
public:
    ExactPlanarPoints();
    ~ExactPlanarPoints();
    ExactPlanarPoints(ExactPlanarPoints&&) noexcept;
    ExactPlanarPoints& operator=(ExactPlanarPoints&&) noexcept;
    // Forbids accidental copies of the exact points: use clone().
    ExactPlanarPoints(const ExactPlanarPoints&) = delete;
    ExactPlanarPoints& operator=(const ExactPlanarPoints&) = delete;
    std::unique_ptr<ExactPlanarPoints> clone() const;

    index_t nb_points() const;
    // append: a point whose exact coordinates are the given doubles.
    void append(const Point<2>& point);

private:
    friend struct ExactInsertion;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// SegmentToInsert: a straight segment, by the doubles of its two ends.
struct SegmentToInsert {
    Point<2> from;
    Point<2> to;
};

// InsertedPiece: an edge of the result that lies on constrained mesh edges
// and/or segments: the mesh edges (indices before the insertion) and the
// segments (indices in the given span) it lies on. Its two vertices are in
// the order of the first segment or mesh edge that it lies on.
struct InsertedPiece {
    std::array<index_t, 2> vertices;
    absl::InlinedVector<index_t, 2> old_edges;
    absl::InlinedVector<index_t, 1> segments;
};

struct ExactInsertionResult {
    // changed: false when no segment meets the mesh's bounding box; the rest
    // is then empty and the mesh needs no change.
    bool changed{false};
    // new_points: the rounded points of the new vertices, numbered from the
    // mesh's nb_vertices() on; their exact points were appended to the
    // ExactPlanarPoints.
    std::vector<Point<2>> new_points;
    // new_triangles: counter-clockwise (exactly), each with the mesh
    // triangle that holds its centroid (new_triangle_parents).
    std::vector<std::array<index_t, 3>> new_triangles;
    std::vector<index_t> new_triangle_parents;
    // removed_triangles: one flag per mesh triangle, true for the ones that
    // new_triangles replace. Kept triangles are unchanged.
    std::vector<bool> removed_triangles;
    // pieces: every constrained edge between two vertices of the result.
    // On a non-convex mesh such an edge may still lie outside: it is then no
    // edge of the result's triangles.
    std::vector<InsertedPiece> pieces;
    // segment_ends: for each segment, the result vertices at its two ends,
    // NO_ID for an end outside the mesh.
    std::vector<std::array<index_t, 2>> segment_ends;
};

// insert_segments_exactly: see the banner. `points` must hold one exact
// point per vertex of `mesh`, and `kept_edges` one flag per mesh edge (throws
// QuarzelException otherwise); `points` is extended with the new vertices. The mesh is
// only read: applying the result to it is the caller's task.
ExactInsertionResult insert_segments_exactly(ExactPlanarPoints& points,
                                             const SurfaceMesh<2>& mesh,
                                             absl::Span<const bool> kept_edges,
                                             absl::Span<const SegmentToInsert> segments);

}  // namespace detail
}  // namespace lithra
