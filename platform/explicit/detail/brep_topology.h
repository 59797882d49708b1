// brep_topology.h: the blocks, surfaces, lines and corners of a boundary
// representation read off a tagged solid (a background solid into which
// surfaces were inserted and blocks painted, or the same once repaired),
// with the meshes of each, in the solid's vertex indices.
//
//   detail::BRepTopologyOptions options;
//   options.domain_is_painted = true;
//   auto topology = detail::compute_brep_topology(tagged, options);
//   for (const auto& patch : topology.patches) { ... patch.mesh.elements ... }
//
// Rules (see brep_explicit_modeler.h for what they mean for a model):
// - the domain is the painted tetrahedra, or all of them;
// - regions: domain tetrahedra joined across facets lying on no surface and
//   having the same painted blocks on both sides;
// - kept facets: facets with a domain region on at least one side that lie
//   on a surface, or (untagged) separate two regions or a region from the
//   outside; the latter get the tag of the box side they lie on;
// - patches: kept facets joined across edges where they are the only two
//   kept facets and share their key (the surfaces covering them and the
//   regions on their two sides);
// - line edges: edges of kept facets where the kept facets are not exactly
//   two of one key; corners: line vertices whose line edges are not exactly
//   two with the same patches around, plus line vertices at the given
//   points; a closed chain without a corner gets one at its lowest vertex;
// - meshes have one vertex per fan of elements around a point joined across
//   facets (edges) that are not kept (not line edges). Where that would
//   leave the wedges of tetrahedra on the sides of internal surfaces sharing
//   an edge (an edge inside an internal surface with both ends on its free
//   border, or both ends of a crossing of internal surfaces), the edge is
//   split at its midpoint, an extra vertex with one copy per wedge, in every
//   tetrahedron, triangle and line holding it.
// Everything is numbered in a deterministic order (by first tetrahedron,
// facet or vertex index).
#pragma once

#include <array>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "platform/background/background_solid.h"
#include "platform/basic/uuid.h"
#include "platform/geometry/bounding_box.h"

namespace lithra {
namespace detail {

// TaggedSolid: a tetrahedral solid with the surfaces each facet lies on and
// the blocks each tetrahedron is painted with.
struct TaggedSolid {
    const TetrahedralSolid<3>* solid{nullptr};
    // facet_tagsets[facet]: index in `tagsets` of the surfaces the facet
    // lies on, NO_ID for none; tagsets are sorted and distinct.
    std::vector<index_t> facet_tagsets;
    std::vector<std::vector<uuid>> tagsets;
    // tetrahedron_blocks[t]: index in `block_lists` of its painted blocks.
    std::vector<index_t> tetrahedron_blocks;
    std::vector<BlockList> block_lists;
};

struct BRepTopologyOptions {
    // domain_is_painted: only painted tetrahedra make blocks.
    bool domain_is_painted{false};
    // box and box_side_ids: untagged kept facets on side 2a (min) or 2a + 1
    // (max) of axis a of the box get the tag box_side_ids[2a or 2a + 1].
    BoundingBox<3> box;
    std::array<uuid, 6> box_side_ids;
    // corner_points: a line vertex at one of these points is a corner.
    absl::flat_hash_set<std::array<double, 3>> corner_points;
};

// MeshPiece: a mesh in local vertex indices; vertices[i] is the background
// vertex of local vertex i. `no_adjacency` lists the (element, local facet
// or edge) across which no adjacency may be set although the two elements
// share the vertices there.
template <index_t nb_element_vertices>
struct MeshPiece {
    std::vector<index_t> vertices;
    std::vector<std::array<index_t, nb_element_vertices>> elements;
    std::vector<std::pair<index_t, local_index_t>> no_adjacency;
};

struct BRepTopology {
    struct Region {
        BlockList blocks;
        MeshPiece<4> mesh;
    };
    struct Patch {
        // tags: the uuids of the surfaces covering the patch, sorted.
        std::vector<uuid> tags;
        // regions on the two sides, lower index first; NO_ID for the outside.
        // Equal for an internal patch.
        std::array<index_t, 2> regions;
        MeshPiece<3> mesh;
    };
    struct Line {
        // vertices: the chain of background vertices from one corner to the
        // other; first == last for a closed line.
        std::vector<index_t> vertices;
        // patches: each patch around the line with its number of facets at
        // one edge of the line (1: the line is on its border; 2 or more: the
        // line lies inside it). Sorted by patch.
        std::vector<std::pair<index_t, index_t>> patches;
    };
    // Vertices from nb_background_vertices on are the extra midpoints.
    index_t nb_background_vertices{0};
    std::vector<Point<3>> extra_points;
    const Point<3>& point(const TetrahedralSolid<3>& solid, index_t vertex) const {
        return vertex < nb_background_vertices
                   ? solid.point(vertex)
                   : extra_points[vertex - nb_background_vertices];
    }

    std::vector<Region> regions;
    std::vector<Patch> patches;
    std::vector<Line> lines;
    // corners: background vertices, increasing.
    std::vector<index_t> corners;
};

BRepTopology compute_brep_topology(const TaggedSolid& tagged,
                                   const BRepTopologyOptions& options);

}  // namespace detail
}  // namespace lithra
