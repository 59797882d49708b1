// solid_mesh_impl.h: the data of a SolidMesh (tetrahedra) and the topology
// walks that both the mesh (queries) and its builder use.
//
// Polyhedron t owns the slots 4t .. 4t + 3; slot 4t + k holds its local
// vertex k, the polyhedron across its local facet k and the stored facet of
// local facet k.
#pragma once

#include <array>
#include <vector>

#include "platform/basic/huge_page_allocator.h"
#include "platform/mesh/detail/simplex_table.h"
#include "platform/mesh/detail/vertex_storage.h"
#include "platform/mesh/solid_mesh.h"

namespace lithra {
namespace detail {

template <index_t dimension>
struct SolidMeshImpl {
    explicit SolidMeshImpl(VertexStorage<dimension>& mesh_vertices)
        : vertices(mesh_vertices) {}

    // Local vertices of each facet, outward for a positive tetrahedron.
    static constexpr std::array<std::array<local_index_t, 3>, 4> facet_locals{
        {{{1, 2, 3}}, {{0, 3, 2}}, {{0, 1, 3}}, {{0, 2, 1}}}};
    // Local vertices of the six edges, lower first.
    static constexpr std::array<std::array<local_index_t, 2>, 6> edge_locals{
        {{{0, 1}}, {{0, 2}}, {{0, 3}}, {{1, 2}}, {{1, 3}}, {{2, 3}}}};

    index_t nb_polyhedra() const {
        return static_cast<index_t>(polyhedron_vertices.size() / 4);
    }
    static index_t slot(index_t polyhedron, local_index_t local) {
        return 4 * polyhedron + local;
    }
    index_t vertex(index_t polyhedron, local_index_t local) const {
        return polyhedron_vertices[slot(polyhedron, local)];
    }
    std::array<index_t, 3> facet_vertices(index_t polyhedron, local_index_t facet) const {
        const auto& locals = facet_locals[facet];
        return {vertex(polyhedron, locals[0]), vertex(polyhedron, locals[1]),
                vertex(polyhedron, locals[2])};
    }
    SimplexTable<3>& facet_table() const { return facets.table(); }
    SimplexTable<2>& edge_table() const { return edges.table(); }

    // local_vertex: the local index of `vertex` in `polyhedron`, NO_LID if absent.
    local_index_t local_vertex(index_t polyhedron, index_t vertex) const;
    // adjacent_facet: the facet of the adjacent polyhedron that is the same
    // stored facet; empty on the border or if the adjacent polyhedron (set
    // by hand) no longer has it.
    absl::optional<PolyhedronFacet> adjacent_facet(const PolyhedronFacet& facet) const;
    PolyhedraAroundVertex around_vertex(index_t vertex) const;
    // around_edge: see SolidMesh::polyhedra_around_edge; `contiguous` gives
    // the turning order of the first overload.
    PolyhedraAroundEdge around_edge(index_t a, index_t b, index_t start,
                                    bool contiguous) const;
    // turn_around_edge appends the polyhedra met from `start` by crossing its
    // local facet `facet` (which holds the edge a-b), then in each polyhedron
    // reached the other facet holding the edge. Returns true when back at
    // start, false on the border or at a polyhedron already in `met`.
    bool turn_around_edge(index_t a, index_t b, index_t start, local_index_t facet,
                          PolyhedraAroundEdge& met) const;
    // reserve_tetrahedra makes room for nb_new more tetrahedra with their
    // facets and edges, so that the arrays and tables of a batch grow once.
    void reserve_tetrahedra(std::size_t nb_new);
    // prefetch_tetrahedron starts loading what create_tetrahedron will look
    // up for these vertices.
    void prefetch_tetrahedron(const std::array<index_t, 4>& vertices) const;
    // append_tetrahedron_corners: the corners of a new tetrahedron
    // `polyhedron`, without adjacency, and the vertices' first polyhedron.
    void append_tetrahedron_corners(index_t polyhedron,
                                    const std::array<index_t, 4>& vertices);
    // create_tetrahedron: no argument check (the builder's job).
    index_t create_tetrahedron(const std::array<index_t, 4>& vertices);
    // create_keyed_tetrahedra: what create_tetrahedron called on each
    // tetrahedron in order gives, on a mesh without polyhedra, facets or
    // edges, with the facet and edge lookups replaced by arrays indexed by
    // the caller's keys (see SolidMeshBuilder::create_keyed_tetrahedra;
    // checked there).
    index_t create_keyed_tetrahedra(absl::Span<const std::array<index_t, 4>> tetrahedra,
                                    absl::Span<const index_t> facet_keys,
                                    absl::Span<const index_t> edge_keys,
                                    index_t nb_facet_keys, index_t nb_edge_keys);
    // refresh drops unused facets and edges, recomputes the stored
    // polyhedron facet of every facet and polyhedron vertex of every vertex,
    // and (unless the caller knows none can be) clears adjacencies to
    // polyhedra that no longer have the facet. O(mesh), after changes that
    // may leave any of these stale.
    void refresh(bool check_adjacencies = true);
    void copy_from(const SolidMeshImpl& other);

    // vertices: the mesh's own (see mesh.h).
    VertexStorage<dimension>& vertices;
    HugePageVector<index_t> polyhedron_vertices;
    HugePageVector<index_t> polyhedron_adjacents;
    HugePageVector<index_t> polyhedron_facets;
    // facet_polyhedra[f]: a polyhedron facet on stored facet f.
    HugePageVector<PolyhedronFacet> facet_polyhedra;
    // vertex_polyhedra[v]: the polyhedron vertex polyhedron_around_vertex gives.
    HugePageVector<PolyhedronVertex> vertex_polyhedra;
    AttributeManager polyhedron_attributes;
    SolidFacets<dimension> facets;
    SolidEdges<dimension> edges;
};

}  // namespace detail
}  // namespace lithra
