/*
 * Improves the triangles of a surface by flipping shared edges. DiagonalSwaps copies the mesh's
 * corner and adjacency tables into its own arrays and works through a FIFO queue of directed
 * edges. It flips a pair of triangles when their four corners are exactly coplanar, form a
 * strictly convex quadrilateral, gain a larger smallest angle and lie in one cell, and it then
 * queues the four outer edges of the flipped pair. The input mesh is only read;
 * swap_diagonals_within_cells replaces it by a mesh rebuilt from the arrays when at least one flip
 * happened.
 */
#include "insertion/model/detail/surface_part_swaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "platform/geometry/orientation.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {
namespace {

using Corners = std::array<index_t, 3>;

// Smallest interior angle in radians, taken at each corner as atan2 of the cross length and the
// dot product, which stays accurate near 0 and π. Example: (0,0,0), (4,0,0), (2,1,0) gives
// atan(1/2) ≈ 0.464 at both base corners and ≈ 2.214 at the apex, so 0.464. A degenerate triangle
// yields 0 or π at some corner.
double smallest_angle(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    const std::array<const Point<3>*, 3> p{{&a, &b, &c}};
    double smallest = M_PI;
    for (local_index_t k = 0; k < 3; ++k) {
        const Vector<3> u{*p[k], *p[(k + 1) % 3]};
        const Vector<3> w{*p[k], *p[(k + 2) % 3]};
        smallest = std::min(smallest, std::atan2(cross(u, w).length(), u.dot(w)));
    }
    return smallest;
}

// Plane: the two axes kept when projecting a plane without flattening it
// (the axis dropped is the largest component of its normal).
struct Plane {
    local_index_t u{0};
    local_index_t v{1};
    // The 2D orientation seen in this projection may mirror the 3D one; that does no harm as long
    // as every point of one test goes through the same Plane.
    Point<2> project(const Point<3>& p) const {
        return Point<2>{{p.value(u), p.value(v)}};
    }
};

// Drops the axis with the largest absolute normal component, the first one on a tie since the test
// is strict, and keeps the other two in increasing order. Example: normal (0, 0, 2) drops z and
// keeps (x, y); normal (3, -5, 1) drops y and keeps (x, z).
Plane plane_of(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    const Vector<3> normal = cross(Vector<3>{a, b}, Vector<3>{a, c});
    local_index_t dropped = 0;
    for (local_index_t axis = 1; axis < 3; ++axis) {
        if (std::abs(normal.value(axis)) > std::abs(normal.value(dropped)))
            dropped = axis;
    }
    Plane plane;
    plane.u = dropped == 0 ? 1 : 0;
    plane.v = dropped == 2 ? 1 : 2;
    return plane;
}

// Triangle indices, their count and vertex indices never change: a swap only rewrites the corners
// and adjacencies of the two triangles and relinks their two affected neighbours.
class DiagonalSwaps {
public:
    // Assumes every polygon is a triangle. The callables are stored by reference, so they must
    // outlive this object, as they do inside swap_diagonals_within_cells. An edge with no adjacent
    // polygon becomes NO_ID and stays so, which keeps borders and slits.
    DiagonalSwaps(const TriangulatedSurface<3>& mesh,
                  const std::function<index_t(index_t)>& cell_of_vertex,
                  const std::function<bool(index_t, const Point<3>&)>& cell_holds)
        : mesh_(mesh), cell_of_vertex_(cell_of_vertex), cell_holds_(cell_holds) {
        const index_t nb = mesh.nb_polygons();
        triangles_.resize(nb);
        adjacents_.resize(nb);
        around_.resize(mesh.nb_vertices());
        for (index_t t = 0; t < nb; ++t) {
            const auto vertices = mesh.polygon_vertices(t);
            for (local_index_t k = 0; k < 3; ++k) {
                triangles_[t][k] = vertices[k];
                adjacents_[t][k] = mesh.polygon_adjacent({t, k}).value_or(NO_ID);
                around_[vertices[k]].push_back(t);
            }
        }
    }

    // Seeds the queue with each interior edge once, from its triangle of lower index, then
    // processes entries in order while swaps append more. Entries made stale by an earlier swap
    // are rejected by edge_index in try_swap.
    index_t run() {
        for (index_t t = 0; t < triangles_.size(); ++t) {
            for (local_index_t k = 0; k < 3; ++k) {
                if (adjacents_[t][k] != NO_ID && adjacents_[t][k] > t)
                    queue_.push_back({{triangles_[t][k], triangles_[t][(k + 1) % 3], t}});
            }
        }
        // Each swap raises the sorted angles of the mesh: the loop ends; the
        // bound only guards against rounding in the angles.
        const std::size_t limit = 20 * triangles_.size() + 16;
        index_t nb_swaps = 0;
        // limit counts queue entries processed, not swaps: 3 triangles allow 76.
        for (std::size_t front = 0; front < queue_.size() && front < limit; ++front) {
            const auto [a, b, t] = queue_[front];
            nb_swaps += try_swap(a, b, t);
        }
        return nb_swaps;
    }

    // Recreates the points in their original order under the mesh's id and sets each adjacency
    // from adjacents_ instead of recomputing them, so an edge that was a slit (shared vertices, no
    // adjacency) stays one.
    std::unique_ptr<TriangulatedSurface<3>> rebuilt() const {
        auto result = TriangulatedSurface<3>::create();
        auto builder = TriangulatedSurfaceBuilder<3>::create(*result);
        builder->set_id(mesh_.id());
        for (index_t v = 0; v < mesh_.nb_vertices(); ++v)
            builder->create_point(mesh_.point(v));
        builder->create_triangles(triangles_);
        for (index_t t = 0; t < triangles_.size(); ++t) {
            for (local_index_t k = 0; k < 3; ++k) {
                if (adjacents_[t][k] != NO_ID)
                    builder->set_polygon_adjacent({t, k}, adjacents_[t][k]);
            }
        }
        return result;
    }

private:
    const Point<3>& point(index_t vertex) const { return mesh_.point(vertex); }

    // Local index k of the directed edge from → to in t, running from corner k to corner k + 1.
    // NO_LID when t no longer holds it, which happens for a stale queue entry or a neighbour whose
    // edge runs the same way.
    local_index_t edge_index(index_t t, index_t from, index_t to) const {
        for (local_index_t k = 0; k < 3; ++k) {
            if (triangles_[t][k] == from && triangles_[t][(k + 1) % 3] == to)
                return k;
        }
        return NO_LID;
    }

    // True when x and y are corners of a common triangle, that is, when an edge x-y already
    // exists. This holds only while around_ lists exactly the triangles at each vertex.
    bool joined(index_t x, index_t y) const {
        for (const index_t t : around_[x]) {
            if (std::find(triangles_[t].begin(), triangles_[t].end(), y) !=
                triangles_[t].end())
                return true;
        }
        return false;
    }

    // Tries the cell of each of the four vertices, skipping NO_ID, and accepts the first that
    // holds all four points. A cell shared by several vertices is tested again for each of them.
    bool in_one_cell(const std::array<index_t, 4>& quad) const {
        for (const index_t owner : quad) {
            const index_t cell = cell_of_vertex_(owner);
            if (cell == NO_ID)
                continue;
            const bool holds_all = std::all_of(quad.begin(), quad.end(), [&](index_t v) {
                return cell_holds_(cell, point(v));
            });
            if (holds_all)
                return true;
        }
        return false;
    }

    // try_swap: the pair across the edge from a to b of triangle t, if it
    // still exists.
    bool try_swap(index_t a, index_t b, index_t t) {
        // Topology is checked before geometry: a stale or border edge, a neighbour not holding b →
        // a, c equal to d, or an existing edge c-d would each make the flip invalid.
        const local_index_t k = edge_index(t, a, b);
        if (k == NO_LID)
            return false;
        const index_t u = adjacents_[t][k];
        if (u == NO_ID)
            return false;
        const local_index_t j = edge_index(u, b, a);
        if (j == NO_LID)
            return false;
        const index_t c = triangles_[t][(k + 2) % 3];
        const index_t d = triangles_[u][(j + 2) % 3];
        // c == d means both triangles have the same three corners; joined(c, d) would mean the
        // flip duplicates an edge.
        if (c == d || joined(c, d))
            return false;
        // Exact predicate: the four corners must be coplanar in doubles, not within a tolerance.
        if (orientation_3d(point(a), point(b), point(c), point(d)) != Side::zero)
            return false;
        // t = (a, b, c) and u = (b, a, d) turn alike; so must (a, d, c) and
        // (d, b, c): the quadrilateral a, d, b, c is strictly convex.
        const Plane plane = plane_of(point(a), point(b), point(c));
        // Projecting on the plane of (a, b, c) is enough since d lies in it. Example: a (0,0,0), b
        // (4,0,0), c (2,1,0), d (2,-1,0) give the same counterclockwise turn, doubled area 4, for
        // all four triples.
        const auto pa = plane.project(point(a));
        const auto pb = plane.project(point(b));
        const auto pc = plane.project(point(c));
        const auto pd = plane.project(point(d));
        const Side turn = orientation_2d(pa, pb, pc);
        if (turn == Side::zero || orientation_2d(pb, pa, pd) != turn ||
            orientation_2d(pa, pd, pc) != turn || orientation_2d(pd, pb, pc) != turn)
            return false;
        const double before = std::min(smallest_angle(point(a), point(b), point(c)),
                                       smallest_angle(point(b), point(a), point(d)));
        const double after = std::min(smallest_angle(point(a), point(d), point(c)),
                                      smallest_angle(point(d), point(b), point(c)));
        // With those points before is atan(1/2) ≈ 26.6° and after is 2·atan(1/2) ≈ 53.1°, so the
        // swap goes ahead. The strict test rejects equal angles and NaN.
        if (!(after > before))
            return false;
        if (!in_one_cell({{a, b, c, d}}))
            return false;
        swap(t, k, u, j);
        return true;
    }

    // Points the first slot of neighbour that refers to from at to; a border (NO_ID) has nothing
    // to update.
    void relink(index_t neighbour, index_t from, index_t to) {
        if (neighbour == NO_ID)
            return;
        for (local_index_t k = 0; k < 3; ++k) {
            if (adjacents_[neighbour][k] == from) {
                adjacents_[neighbour][k] = to;
                return;
            }
        }
    }

    // t = (a, b, c) and u = (b, a, d) become (a, d, c) and (d, b, c). across_ca stays with t and
    // across_db with u, while across_ad moves from u to t and across_bc from t to u; the two
    // relink calls mirror that on the neighbours' side.
    void swap(index_t t, local_index_t k, index_t u, local_index_t j) {
        const index_t a = triangles_[t][k];
        const index_t b = triangles_[t][(k + 1) % 3];
        const index_t c = triangles_[t][(k + 2) % 3];
        const index_t d = triangles_[u][(j + 2) % 3];
        const index_t across_bc = adjacents_[t][(k + 1) % 3];
        const index_t across_ca = adjacents_[t][(k + 2) % 3];
        const index_t across_ad = adjacents_[u][(j + 1) % 3];
        const index_t across_db = adjacents_[u][(j + 2) % 3];
        triangles_[t] = {{a, d, c}};
        adjacents_[t] = {{across_ad, u, across_ca}};
        triangles_[u] = {{d, b, c}};
        adjacents_[u] = {{across_db, across_bc, t}};
        relink(across_ad, u, t);
        relink(across_bc, t, u);
        // a is no longer a corner of u and b no longer one of t, while c joins u and d joins t.
        // Both were listed before the swap, so find does not return end.
        auto& around_a = around_[a];
        around_a.erase(std::find(around_a.begin(), around_a.end(), u));
        auto& around_b = around_[b];
        around_b.erase(std::find(around_b.begin(), around_b.end(), t));
        around_[c].push_back(u);
        around_[d].push_back(t);
        // The four outer edges of the new pair are queued as they now run in t and u; the new
        // diagonal d-c is not queued.
        queue_.push_back({{a, d, t}});
        queue_.push_back({{c, a, t}});
        queue_.push_back({{d, b, u}});
        queue_.push_back({{b, c, u}});
    }

    const TriangulatedSurface<3>& mesh_;
    const std::function<index_t(index_t)>& cell_of_vertex_;
    const std::function<bool(index_t, const Point<3>&)>& cell_holds_;
    std::vector<Corners> triangles_;
    // adjacents_[t][k] is the triangle across edge k of t, or NO_ID on a border or slit.
    std::vector<Corners> adjacents_;
    // around_[v] lists the triangles having v as a corner and is kept exact through swaps.
    std::vector<absl::InlinedVector<index_t, 8>> around_;
    // queue_: edges to try, as (from, to, triangle holding from -> to).
    std::vector<std::array<index_t, 3>> queue_;
};

}  // namespace

index_t swap_diagonals_within_cells(
    std::unique_ptr<TriangulatedSurface<3>>& mesh,
    const std::function<index_t(index_t vertex)>& cell_of_vertex,
    const std::function<bool(index_t cell, const Point<3>& point)>& cell_holds) {
    DiagonalSwaps swaps{*mesh, cell_of_vertex, cell_holds};
    const index_t nb_swaps = swaps.run();
    // The mesh pointer is reassigned only when something was swapped, so with zero swaps the
    // caller keeps the same object.
    if (nb_swaps > 0)
        mesh = swaps.rebuilt();
    return nb_swaps;
}

}  // namespace detail
}  // namespace lithra
