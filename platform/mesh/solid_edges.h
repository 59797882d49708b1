// solid_edges.h: the edges of a SolidMesh, stored once each however many
// polyhedra share them, with their own attributes.
//
//   const auto& edges = solid.edges();
//   absl::optional<index_t> e = edges.edge_from_vertices({3, 8});   // or {8, 3}
//   edges.edge_vertices(*e);
//
// The solid's builder keeps the edges in step with the polyhedra: an edge
// exists exactly while at least one polyhedron has it. When polyhedra are
// deleted the remaining edges keep their relative order, and edge attributes
// follow. Lookups are one hash-map access.
#pragma once

#include <array>
#include <memory>

#include <absl/types/optional.h>

#include "platform/basic/attribute_manager.h"

namespace lithra {

template <index_t dimension>
class SolidMeshBuilder;
namespace detail {
template <index_t nb_simplex_vertices>
class SimplexTable;
template <index_t dimension>
struct SolidMeshImpl;
}  // namespace detail

template <index_t dimension>
class SolidEdges {
public:
    ~SolidEdges();
    SolidEdges(const SolidEdges&) = delete;
    SolidEdges& operator=(const SolidEdges&) = delete;

    index_t nb_edges() const;
    // edge_from_vertices: the edge joining the two vertices, given in either
    // order; empty when no polyhedron has it.
    absl::optional<index_t> edge_from_vertices(
        const std::array<index_t, 2>& vertices) const;
    // edge_vertices in increasing local order of the polyhedron that created
    // the edge.
    const std::array<index_t, 2>& edge_vertices(index_t edge) const;
    AttributeManager& edge_attribute_manager() const;

private:
    friend struct detail::SolidMeshImpl<dimension>;
    friend class SolidMeshBuilder<dimension>;
    SolidEdges();

    std::unique_ptr<detail::SimplexTable<2>> table_;
};

}  // namespace lithra
