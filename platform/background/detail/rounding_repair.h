// rounding_repair.h: moves the double points of a tetrahedral mesh, whose
// exact points make every tetrahedron positive, so that the doubles do too.
//
//   RoundingRepair repair;
//   repair.repair(points, tetrahedra, first_new_tetrahedron, first_new_vertex,
//                 is_exact, exact_offset);
//   for (index_t v : repair.moved()) { ... }   // points changed by the call
//
// Rounding exact points to their nearest doubles can flatten or invert a
// thin tetrahedron, or put two vertices at one position. The repair looks
// at the tetrahedra and vertices added since the last call, and for each
// one found flat, inverted or coincident tries to move one of its vertices
// by a few units in the last place of its coordinates (at most 2^20 of
// them, about 2.3e-10 of the coordinate): a move is kept only when every
// tetrahedron around the vertex is positive on the moved doubles (exact
// orientation) and no other vertex sits there. The topology, and so every
// tag and block, is untouched; tagged facets stay within the same bound of
// their triangles and volumes change by as little.
// A coordinate that is exact in doubles is kept while moves of the others
// can repair (it has no error to spend, and planes along the axes, such as
// surfaces on grid planes, stay flat); then only coordinates on the bounding
// box of the first mesh the repair saw are kept, so the box's faces stay
// flat.
// Where nearly coplanar cuts crowd several vertices within a few units in
// the last place of each other, moving one or two of them cannot rebuild
// the order their exact points have. Given the exact offsets between
// vertices, the repair then spreads such a cluster (new vertices joined by
// edges shorter than 2^12 units in the last place of the box's largest
// coordinate) in its exact shape: about one of its vertices, each goes to
// centre + 2^k (exact point - exact centre), rounded, for the smallest k
// that leaves every tetrahedron around the cluster positive (k such that no
// vertex moves by more than 2^20 of those units, nor 1e-10 of the box).
// The scaling keeps the cluster's own tetrahedra positive whatever k, and
// those reaching far vertices on their side; the centres tried first are
// older vertices (which stay where they are), then the vertices with the
// most exact coordinates, which lie on the planes the cluster gathers
// around. Vertices whose exact points are too close for any such k to part
// them follow the first of them at their present offset. Clusters around
// an edge no longer than 2 of those units along every axis are spread too,
// although nothing is flat: such an edge has no double point between its
// ends, which whoever splits it needs (and its facets have hardly an
// area). Then single vertices are moved again, with room around them.
// Last, with the exact offsets too, where a vertex sits between thin tetrahedra on both sides (three
// nearly collinear vertices among nearly coplanar ones, each a rounding off
// its exact place), no move of it alone keeps them all positive; for each
// tetrahedron still flat or inverted, a vertex of it and one of its
// neighbours (both with at most 64 tetrahedra around them) are moved
// together by random offsets of length 2^k units in the last place of the
// box's largest coordinate, the shortest first, a fixed number of tries at
// each length, from a fixed seed so that runs agree; a try is kept under
// the same rules as a single move, first keeping exact coordinates, then
// only those on the box, and within the bounds of the cluster spread.
// This runs only when a call leaves at most 16 such tetrahedra: each costs
// up to tens of thousands of tries, and a call that leaves more (cuts of
// many nearly coplanar triangles) leaves them all to a later pass that may
// change the topology.
// A search that failed (a vertex, a pair, a cluster) is not run again
// within a stage while no vertex of the tetrahedra around it has moved: it
// would fail again, barring a position freed by a move elsewhere. What
// none of this repairs is left as it is: remaining() counts it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/types/span.h>

#include "platform/geometry/bounding_box.h"
#include "platform/geometry/point.h"

namespace lithra {
namespace detail {

// ExactOffset: the exact point of vertex v minus that of vertex w, rounded
// to doubles (the difference of two nearby points is small, so it rounds
// with a tiny absolute error).
using ExactOffset = std::function<std::array<double, 3>(index_t v, index_t w)>;

class RoundingRepair {
public:
    // repair: `tetrahedra` index `points` and are positive in exact
    // arithmetic; those from `first_new_tetrahedron` and the vertices from
    // `first_new_vertex` on are checked (all on the first call).
    // is_exact(v, axis): coordinate `axis` of vertex v is its exact value.
    // exact_offset: see ExactOffset; without it clusters are not spread.
    void repair(absl::Span<Point<3>> points,
                absl::Span<const std::array<index_t, 4>> tetrahedra,
                index_t first_new_tetrahedron, index_t first_new_vertex,
                const std::function<bool(index_t, local_index_t)>& is_exact,
                const ExactOffset& exact_offset = {});
    // moved: the vertices the last call moved.
    const std::vector<index_t>& moved() const { return moved_; }
    // remaining: tetrahedra found flat or inverted and vertices found
    // coincident by the last call that it could not repair.
    index_t remaining() const { return remaining_; }

private:
    // unit_length: the unit in the last place of the largest coordinate of
    // the first mesh's box.
    double unit_length() const;
    // farthest_move: the longest move of a spread or shake, 2^20 units or
    // 1e-10 of the box, whichever is shorter.
    double farthest_move() const;
    // on_box: coordinate c along `axis` lies on the first mesh's box (or is
    // 0): such coordinates are never moved.
    bool on_box(double c, local_index_t axis) const;
    void spread_clusters(absl::Span<Point<3>> points,
                         absl::Span<const std::array<index_t, 4>> tetrahedra,
                         const std::vector<index_t>& bad, index_t first_new_tetrahedron,
                         index_t first_new_vertex,
                         const std::function<bool(index_t, local_index_t)>& is_exact,
                         const ExactOffset& exact_offset);
    // shake_pairs: moves a vertex of each tetrahedron left flat or inverted
    // together with one of its neighbours (see above).
    void shake_pairs(absl::Span<Point<3>> points,
                     absl::Span<const std::array<index_t, 4>> tetrahedra,
                     const std::vector<index_t>& left,
                     const std::function<bool(index_t, local_index_t)>& is_exact);
    // leave_position / take_position: a move of v, in two steps so that
    // vertices moving together can first all leave their positions.
    void leave_position(absl::Span<const Point<3>> points, index_t v);
    void take_position(absl::Span<Point<3>> points, index_t v, const Point<3>& to);
    // unchanged_since: no vertex of these tetrahedra moved after `time`
    // (a count of moves), so a search that failed then fails again.
    bool unchanged_since(absl::Span<const std::array<index_t, 4>> tetrahedra,
                         absl::Span<const index_t> around, std::uint64_t time) const;
    // The vertex at each double position.
    absl::flat_hash_map<Point<3>, index_t> at_;
    // The count of moves made, and when each vertex last moved.
    std::uint64_t nb_moves_{0};
    std::vector<std::uint64_t> moved_at_;
    index_t nb_indexed_{0};
    bool started_{false};
    BoundingBox<3> box_;
    std::vector<index_t> moved_;
    index_t remaining_{0};
};

}  // namespace detail
}  // namespace lithra
