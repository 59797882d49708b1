// mesh_simplices.h: what the stored edges and facets of a mesh have in
// common: each is stored once however many elements share it, found from its
// vertices given in any order, numbered 0 .. n - 1, with its own attributes.
//
//   const auto& edges = mesh.edges();       // SurfaceEdges, SolidEdges
//   absl::optional<index_t> e = edges.edge_from_vertices({4, 9});
//   const auto& facets = solid.facets();    // SolidFacets
//   facets.facet_vertices(*facets.facet_from_vertices({7, 2, 5}));
//
// MeshSimplices holds the table and answers every query once; the edge and
// facet classes name its queries for what they store (nb_edges, nb_facets,
// ...). Only the mesh's builder changes the table: an edge or facet exists
// exactly while at least one element has it, and when elements are deleted
// the remaining ones keep their relative order, their attributes following.
// Lookups are one hash-map access.
#pragma once

#include <array>
#include <memory>

#include <absl/types/optional.h>

#include "platform/basic/attribute_manager.h"

namespace lithra {

namespace detail {
template <index_t nb_simplex_vertices>
class SimplexTable;
}  // namespace detail

template <index_t nb_simplex_vertices>
class MeshSimplices {
public:
    using Vertices = std::array<index_t, nb_simplex_vertices>;

    ~MeshSimplices();
    MeshSimplices(const MeshSimplices&) = delete;
    MeshSimplices& operator=(const MeshSimplices&) = delete;

protected:
    // vertices_operation names the query of simplex_vertices in its message
    // ("SolidFacets::facet_vertices"); simplex_name is "edge" or "facet".
    MeshSimplices(const char* vertices_operation, const char* simplex_name);

    index_t nb_simplices() const;
    // simplex_from_vertices: empty when no element has these vertices.
    absl::optional<index_t> simplex_from_vertices(const Vertices& vertices) const;
    // simplex_vertices in the order they had in the element that created the
    // simplex; throws QuarzelException for an index that does not exist.
    const Vertices& simplex_vertices(index_t simplex) const;
    AttributeManager& simplex_attribute_manager() const;
    // table is what the mesh's builder changes.
    detail::SimplexTable<nb_simplex_vertices>& table() const { return *table_; }

private:
    std::unique_ptr<detail::SimplexTable<nb_simplex_vertices>> table_;
    const char* vertices_operation_;
    const char* simplex_name_;
};

// MeshEdges: the stored edges of a surface or a solid (SurfaceEdges,
// SolidEdges).
class MeshEdges : public MeshSimplices<2> {
public:
    index_t nb_edges() const { return nb_simplices(); }
    // edge_from_vertices: the edge joining the two vertices, given in either
    // order; empty when no element has it.
    absl::optional<index_t> edge_from_vertices(
        const std::array<index_t, 2>& vertices) const {
        return simplex_from_vertices(vertices);
    }
    const std::array<index_t, 2>& edge_vertices(index_t edge) const {
        return simplex_vertices(edge);
    }
    AttributeManager& edge_attribute_manager() const {
        return simplex_attribute_manager();
    }

protected:
    explicit MeshEdges(const char* vertices_operation)
        : MeshSimplices<2>(vertices_operation, "edge") {}
};

}  // namespace lithra
