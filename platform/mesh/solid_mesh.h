// solid_mesh.h: a read-only mesh of polyhedra in 3D, with its stored facets
// and edges and the topology around its vertices and edges.
//
//   auto solid = TetrahedralSolid<3>::create();
//   auto builder = TetrahedralSolidBuilder<3>::create(*solid);
//   ... create points, builder->create_tetrahedra(tetrahedra);
//   builder->compute_polyhedron_adjacencies();
//   for (const PolyhedronVertex& pv : solid->polyhedra_around_vertex(v)) { ... }
//   absl::optional<PolyhedronFacet> f = solid->polyhedron_facet_from_vertices(abc);
//
// Polyhedra are tetrahedra only: the builders create nothing else, and the
// local numbering below is that of a tetrahedron.
// - Local facet f is the facet opposite local vertex f.
// - polyhedron_facet_vertices lists facet f as (1, 2, 3), (0, 3, 2),
//   (0, 1, 3), (0, 2, 1) for f = 0..3: every facet is counter-clockwise seen
//   from outside (its right-hand normal points out) when the tetrahedron is
//   positively oriented, that is when vertex 3 lies on the side of the
//   right-hand normal of (0, 1, 2). For a negatively oriented tetrahedron all
//   four point inward.
// - Local edge k of a facet joins its local vertices k and k + 1 (mod 3).
//
// polyhedron_adjacent of a facet is the polyhedron across it, when
// adjacencies were computed or set by the builder; a facet without one is on
// the border. The queries around a vertex or an edge turn through
// adjacencies in O(valence), so they list only the polyhedra linked by
// adjacency to the starting one: when adjacencies are not computed, or when
// two groups of polyhedra touch only at the vertex (or edge), the other group
// is not listed.
//
// Queries given an index that does not exist throw QuarzelException.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <tuple>

#include <absl/container/inlined_vector.h>
#include <absl/strings/str_cat.h>
#include <absl/types/optional.h>
#include <absl/types/span.h>

#include "platform/basic/attribute_manager.h"
#include "platform/geometry/mesh_element.h"
#include "platform/mesh/mesh.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"

namespace lithra {

// PolyhedronFacetVertex: local vertex `vertex_id` (0 to 2) of a polyhedron
// facet, in the order of polyhedron_facet_vertices.
struct PolyhedronFacetVertex {
    PolyhedronFacetVertex() = default;
    PolyhedronFacetVertex(PolyhedronFacet facet, local_index_t vertex)
        : polyhedron_facet(facet), vertex_id(vertex) {}
    PolyhedronFacet polyhedron_facet;
    local_index_t vertex_id{NO_LID};

    auto tie() const {
        return std::tie(polyhedron_facet.polyhedron_id, polyhedron_facet.facet_id,
                        vertex_id);
    }
    std::string string() const {
        return absl::StrCat("(", polyhedron_facet.string(), ", ", vertex_id, ")");
    }
    friend bool operator==(const PolyhedronFacetVertex& a,
                           const PolyhedronFacetVertex& b) {
        return a.tie() == b.tie();
    }
    friend bool operator!=(const PolyhedronFacetVertex& a,
                           const PolyhedronFacetVertex& b) {
        return !(a == b);
    }
    friend bool operator<(const PolyhedronFacetVertex& a,
                          const PolyhedronFacetVertex& b) {
        return a.tie() < b.tie();
    }
    template <typename H>
    friend H AbslHashValue(H h, const PolyhedronFacetVertex& record) {
        return H::combine(std::move(h), record.polyhedron_facet, record.vertex_id);
    }
};

using PolyhedronVertices = absl::InlinedVector<index_t, 4>;
using PolyhedronFacetVertices = absl::InlinedVector<index_t, 3>;
using PolyhedraAroundVertex = absl::InlinedVector<PolyhedronVertex, 20>;
using PolyhedraAroundEdge = absl::InlinedVector<index_t, 10>;
using SolidVerticesAroundVertex = absl::InlinedVector<index_t, 20>;

template <index_t dimension>
class SolidMeshBuilder;
namespace detail {
template <index_t dimension>
struct SolidMeshImpl;
}  // namespace detail

template <index_t dimension>
class SolidMesh : public Mesh<dimension> {
    static_assert(dimension == 3, "solids are 3D");

public:
    static std::unique_ptr<SolidMesh> create();
    virtual ~SolidMesh();

    // clone is a deep copy of the same mesh type: points, polyhedra, facets,
    // edges, adjacencies, attributes and id.
    std::unique_ptr<SolidMesh> clone() const;

    index_t nb_polyhedra() const;
    local_index_t nb_polyhedron_vertices(index_t polyhedron) const;
    local_index_t nb_polyhedron_facets(index_t polyhedron) const;
    local_index_t nb_polyhedron_facet_vertices(
        const PolyhedronFacet& polyhedron_facet) const;
    index_t polyhedron_vertex(const PolyhedronVertex& polyhedron_vertex) const;
    PolyhedronVertices polyhedron_vertices(index_t polyhedron) const;
    index_t polyhedron_facet_vertex(const PolyhedronFacetVertex& facet_vertex) const;
    // polyhedron_facet_vertices in the outward order of the banner.
    PolyhedronFacetVertices polyhedron_facet_vertices(
        const PolyhedronFacet& polyhedron_facet) const;
    std::array<index_t, 2> polyhedron_facet_edge_vertices(
        const PolyhedronFacetEdge& facet_edge) const;
    Point<dimension> polyhedron_barycenter(index_t polyhedron) const;
    // polyhedron_volume is signed: positive for a positively oriented
    // tetrahedron (see the banner).
    double polyhedron_volume(index_t polyhedron) const;

    // polyhedron_adjacent: the polyhedron across the facet, empty on the
    // border.
    absl::optional<index_t> polyhedron_adjacent(
        const PolyhedronFacet& polyhedron_facet) const;
    // polyhedron_adjacent_facet: the facet of the adjacent polyhedron with
    // the same vertices; empty on the border.
    absl::optional<PolyhedronFacet> polyhedron_adjacent_facet(
        const PolyhedronFacet& polyhedron_facet) const;
    bool is_polyhedron_facet_on_border(const PolyhedronFacet& polyhedron_facet) const;
    // polyhedron_facet: the stored facet of a polyhedron facet.
    index_t polyhedron_facet(const PolyhedronFacet& polyhedron_facet) const;

    // polyhedron_facet_from_vertices: a polyhedron facet with these three
    // vertices, given in any order, empty when there is none. When two
    // polyhedra share the facet, one of them is given (the one that created
    // the facet, or the first in index order after deletions). O(1); throws
    // when `vertices` does not hold three indices.
    absl::optional<PolyhedronFacet> polyhedron_facet_from_vertices(
        absl::Span<const index_t> vertices) const;
    // polyhedron_facet_edge_from_vertices: a facet edge joining the two
    // vertices, in a polyhedron around the first vertex (first overload) or
    // in `polyhedron` (second overload, empty when it lacks either vertex).
    // Within a polyhedron, the facet of lowest local index holding the edge.
    absl::optional<PolyhedronFacetEdge> polyhedron_facet_edge_from_vertices(
        const std::array<index_t, 2>& vertices) const;
    absl::optional<PolyhedronFacetEdge> polyhedron_facet_edge_from_vertices(
        const std::array<index_t, 2>& vertices, index_t polyhedron) const;

    // polyhedron_around_vertex: one stored polyhedron vertex at `vertex`;
    // empty for a vertex of no polyhedron. O(1).
    absl::optional<PolyhedronVertex> polyhedron_around_vertex(index_t vertex) const;
    // polyhedra_around_vertex: each polyhedron at the vertex once, with the
    // vertex's local index, in breadth-first order through adjacencies from
    // polyhedron_around_vertex.
    PolyhedraAroundVertex polyhedra_around_vertex(index_t vertex) const;
    // polyhedra_around_edge: the polyhedra having both vertices, each once.
    // The first overload lists them in turning order around the edge, for an
    // edge on the border from one border facet to the other; it is empty when
    // no polyhedron around the first vertex has the edge. The second lists
    // `first_polyhedron` first (it must have both vertices: throws
    // otherwise), then turns one way; on a border edge it then goes on with
    // the polyhedra on the other side of `first_polyhedron`, nearest first.
    PolyhedraAroundEdge polyhedra_around_edge(
        const std::array<index_t, 2>& vertices) const;
    PolyhedraAroundEdge polyhedra_around_edge(const std::array<index_t, 2>& vertices,
                                              index_t first_polyhedron) const;
    // vertices_around_vertex: the vertices sharing a polyhedron with
    // `vertex`, each once, in the order of polyhedra_around_vertex.
    SolidVerticesAroundVertex vertices_around_vertex(index_t vertex) const;
    // is_vertex_on_border: a facet at the vertex, among the polyhedra around
    // it, has no adjacent polyhedron. False for a vertex of no polyhedron.
    bool is_vertex_on_border(index_t vertex) const;

    const SolidFacets<dimension>& facets() const;
    const SolidEdges<dimension>& edges() const;
    AttributeManager& polyhedron_attribute_manager() const;

protected:
    SolidMesh();
    void copy_content(const SolidMesh& from);

private:
    friend class SolidMeshBuilder<dimension>;
    virtual std::unique_ptr<SolidMesh> clone_mesh() const;

    std::unique_ptr<detail::SolidMeshImpl<dimension>> impl_;
};

using SolidMesh3D = SolidMesh<3>;

}  // namespace lithra
