// solid_edges.h: the edges of a SolidMesh, stored once each however many
// polyhedra share them, with their own attributes.
//
//   const auto& edges = solid.edges();
//   absl::optional<index_t> e = edges.edge_from_vertices({3, 8});   // or {8, 3}
//   edges.edge_vertices(*e);
//
// The queries are those of every mesh's edges (see mesh_simplices.h). An
// edge exists exactly while at least one polyhedron has it; edge_vertices
// lists its two vertices in increasing local order of the polyhedron that
// created it.
#pragma once

#include "platform/mesh/mesh_simplices.h"

namespace lithra {

namespace detail {
template <index_t dimension>
struct SolidMeshImpl;
}  // namespace detail

template <index_t dimension>
class SolidEdges : public MeshEdges {
private:
    friend struct detail::SolidMeshImpl<dimension>;
    SolidEdges() : MeshEdges("SolidEdges::edge_vertices") {}
};

}  // namespace lithra
