// surface_edges.h: the edges of a SurfaceMesh, stored once each however many
// polygons share them, with their own attributes.
//
//   const auto& edges = mesh.edges();
//   absl::optional<index_t> e = edges.edge_from_vertices({4, 9});   // or {9, 4}
//   edges.edge_vertices(*e);              // as in the polygon that created it
//   mesh.polygon_edge({p, 2});            // the stored edge of polygon edge (p, 2)
//
// The queries are those of every mesh's edges (see mesh_simplices.h). An
// edge exists exactly while at least one polygon edge joins its two
// vertices; edge_vertices lists them in the order of the polygon edge that
// created the edge.
#pragma once

#include "platform/mesh/mesh_simplices.h"

namespace lithra {

namespace detail {
template <index_t dimension>
struct SurfaceMeshImpl;
}  // namespace detail

template <index_t dimension>
class SurfaceEdges : public MeshEdges {
private:
    friend struct detail::SurfaceMeshImpl<dimension>;
    SurfaceEdges() : MeshEdges("SurfaceEdges::edge_vertices") {}
};

}  // namespace lithra
