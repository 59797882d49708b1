// surface_edges.h: the edges of a SurfaceMesh, stored once each however many
// polygons share them, with their own attributes.
//
//   const auto& edges = mesh.edges();
//   absl::optional<index_t> e = edges.edge_from_vertices({4, 9});   // or {9, 4}
//   edges.edge_vertices(*e);              // as in the polygon that created it
//   mesh.polygon_edge({p, 2});            // the stored edge of polygon edge (p, 2)
//
// The mesh's builder keeps the edges in step with the polygons: an edge
// exists exactly while at least one polygon edge joins its two vertices. When
// polygons are deleted the remaining edges keep their relative order, and
// edge attributes follow. Edge lookups are one hash-map access.
#pragma once

#include <array>
#include <memory>

#include <absl/types/optional.h>

#include "platform/basic/attribute_manager.h"

namespace lithra {

template <index_t dimension>
class SurfaceMeshBuilder;
namespace detail {
template <index_t nb_simplex_vertices>
class SimplexTable;
template <index_t dimension>
struct SurfaceMeshImpl;
}  // namespace detail

template <index_t dimension>
class SurfaceEdges {
public:
    ~SurfaceEdges();
    SurfaceEdges(const SurfaceEdges&) = delete;
    SurfaceEdges& operator=(const SurfaceEdges&) = delete;

    index_t nb_edges() const;
    // edge_from_vertices: the edge joining the two vertices, given in either
    // order; empty when no polygon edge joins them.
    absl::optional<index_t> edge_from_vertices(
        const std::array<index_t, 2>& vertices) const;
    // edge_vertices in the order of the polygon edge that created the edge.
    const std::array<index_t, 2>& edge_vertices(index_t edge) const;
    AttributeManager& edge_attribute_manager() const;

private:
    friend struct detail::SurfaceMeshImpl<dimension>;
    friend class SurfaceMeshBuilder<dimension>;
    SurfaceEdges();

    std::unique_ptr<detail::SimplexTable<2>> table_;
};

}  // namespace lithra
