// sliver_removal.h: removes the tetrahedra of a tagged tetrahedral mesh that
// are flat or inverted on their double coordinates, by edge collapses,
// flips and moves of inner vertices, keeping its surfaces, lines and
// corners and the region of every tetrahedron.
//
//   detail::TaggedTetrahedra mesh{points, tetrahedra, regions, facet_tags};
//   const auto report = detail::remove_slivers(mesh, {1e-9 * diagonal, {}});
//   // report.nb_remaining == 0: every tetrahedron is positive in doubles.
//
// The mesh's structure: a facet is constrained when it is tagged, when the
// tetrahedra on its two sides have different regions, or when it lies on the
// hull. Constrained facets with the same key (tag and the regions on both
// sides, the hull counting as a region) make sheets; edges where the
// constrained facets are not exactly two of one key make lines. A vertex is
// interior (no constrained facet), on a sheet (all its constrained facets of
// one key, two at each of its edges), on a line (exactly two line edges
// with the same keys around them), or a corner (anything else, and the
// fixed vertices).
//
// Moves:
// - collapse: a vertex v merges into a neighbour w (v disappears, the
//   tetrahedra holding both disappear, the others take w for v). Interior
//   vertices may go to any neighbour; sheet vertices only along an edge of
//   their sheet; line vertices only along their line; corners never. The
//   link condition must hold, in the whole mesh (with a vertex at infinity
//   joined to the hull) and among the constrained facets and line edges,
//   so that the mesh, its sheets and lines keep their topology; and each
//   sheet around v must stay within `tolerance` of where it was: v within
//   it of the new triangles, the centre and edge midpoints of every new
//   triangle within it of the old ones;
// - a merge: the two ends of an edge no longer than `tolerance` meet at
//   its midpoint (or, when both are interior, at the centre of their
//   neighbours or halfway from the midpoint to one of them), by the rules
//   of the collapse of one into the other; the vertex that moves and the
//   one that goes are of one kind, and a sheet or line vertex merges only
//   along its sheet or line, so what it lies on moves by less than the
//   edge's length; corners never move;
// - flips 2-3 (through a facet), 3-2 and 4-4 (around an edge), only where
//   no facet involved is constrained, so no sheet moves;
// - an interior vertex moved to the centre of its neighbours or halfway
//   to one of them: no sheet, line or corner moves, its tetrahedra keep
//   their region;
// - a refill, when none of the above is left for a bad tetrahedron: a
//   ball of tetrahedra of one region joined across untagged facets (the
//   stars of the interior vertices a short edge, at most `tolerance`,
//   apart from the bad tetrahedron's, or the bad tetrahedron itself),
//   grown a few times across the boundary facets that spoil it, is
//   replaced by the cone from a new point to its boundary (a sphere): the
//   centre of the cluster or of the boundary, or one of the cluster's
//   points. Vertices inside the ball go (they are interior and not
//   fixed); the boundary facets, tagged or not, stay, so no sheet moves.
//   Such clusters (vertices a few units in the last place apart, with
//   boundary facets whose planes pass between them) are what no single
//   move parts.
// Each bad tetrahedron takes the move around it (collapses and merges of
// its edges, then collapses of its vertices toward their other neighbours;
// flips of its facets and edges; moves of its interior vertices) that
// removes the most bad tetrahedra, the least flat worst new tetrahedron
// breaking ties. Moves
// that make only positive tetrahedra (exact orientation on the double
// coordinates) are tried first, pass after pass, refills last; when none
// is left, one pass accepts moves that make fewer bad tetrahedra than they
// remove (a cluster of slivers is often undone only step by step), or
// merges that make as many as they remove (vertices a few units in the
// last place apart often part only after one of them is gone), then
// positive moves again. Every move lowers the count of bad tetrahedra, or
// keeps it and removes a vertex, so this ends.
// What is left then may be a layer of tetrahedra whose vertices all lie
// on one plane of the grid (a coordinate, or the sum or difference of two,
// constant) within rounding, barely positive or barely inverted: no move
// inside such a layer keeps its neighbours positive. Once, the interior
// free vertices of each left tetrahedron lying on such a plane within
// `tolerance`, and those joined to them by edges and as close to it, are
// put exactly on it (the plane's constant rounded to a unit of the
// coordinates, one coordinate of each vertex changed, only when the new
// one is exact and within `tolerance`), then all of the above runs
// again: the layer's tetrahedra are now exactly flat and the flips and
// collapses around them see the plane as it is (should that leave more
// bad tetrahedra than before, the mesh is put back as it was: a copy is
// kept meanwhile). Only interior vertices move, so no sheet, line,
// corner or region changes. A tetrahedron's region
// never changes, and a tagged facet keeps its tag (a facet merged into
// another by a collapse hands its tag on), so what the constrained facets
// separate stays separated.
// Cost: a table of the tetrahedra around each vertex (about 16 bytes per
// tetrahedron corner), one orientation test per tetrahedron, then work
// local to the stars of the bad tetrahedra.
#pragma once

#include <array>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/common.h"
#include "platform/geometry/point.h"

namespace lithra {
namespace detail {

// TaggedTetrahedra: tetrahedra over points, each of positive volume when
// valid (vertex 3 on the side the normal of vertices 0, 1, 2 points to, by
// the right-hand rule, as the background meshes make them); regions[t] is
// the region of tetrahedron t; facet_tags maps the sorted vertices of each
// tagged facet to its tag.
struct TaggedTetrahedra {
    std::vector<Point<3>> points;
    std::vector<std::array<index_t, 4>> tetrahedra;
    std::vector<index_t> regions;
    absl::flat_hash_map<std::array<index_t, 3>, index_t> facet_tags;
};

struct SliverRemovalOptions {
    // tolerance: how far (in the points' units) a sheet may move.
    double tolerance{0};
    // fixed_vertices: vertices that never move (corners of the caller).
    std::vector<index_t> fixed_vertices;
};

struct SliverRemovalReport {
    // Tetrahedra flat or inverted before and after.
    index_t nb_bad_before{0};
    index_t nb_remaining{0};
    index_t nb_collapses{0};
    index_t nb_flips{0};
    index_t nb_relocations{0};
    index_t nb_refills{0};
};

// remove_slivers changes `mesh` in place: tetrahedra (and their regions)
// are renumbered without the removed ones, facet tags follow, points stay
// (removed vertices are simply no longer used) and the new points of
// refills are added after them. Tetrahedra it cannot repair
// stay as they are and are counted in nb_remaining.
SliverRemovalReport remove_slivers(TaggedTetrahedra& mesh,
                                   const SliverRemovalOptions& options);

}  // namespace detail
}  // namespace lithra
