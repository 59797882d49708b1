// solid_brep_conversion.h: a tetrahedral solid turned into a one-block
// boundary representation.
//
//   auto [brep, vertices, facets] = convert_solid_into_brep_from_adjacencies(solid);
//   const Block<3>& block = brep.blocks()[0];    // a copy of solid, same numbering
//   index_t u = vertices[v];                      // unique vertex of solid vertex v
//   MeshPolygon triangle = facets.at({polyhedron, facet});   // a border facet
//
// Rules:
// - One block whose mesh is a copy of the solid (same vertex and polyhedron
//   numbering, vertex attributes included).
// - The border is read from the solid's adjacencies: a polyhedron facet with
//   no adjacent polyhedron is a border facet, so the solid's adjacencies must
//   be computed. Border facets connected across border edges form one
//   boundary surface of the block (a TriangulatedSurface<3> whose triangles
//   face out of the solid), in the order of their first facet by polyhedron
//   then local facet index; vertices and triangles of a surface follow the
//   same order.
// - No line and no corner: each surface is a whole connected component of
//   the border, which is closed for a manifold solid and so has no boundary
//   curve; where components touch at a vertex or an edge (non-manifold), the
//   unique vertices still tie them together.
// - Unique vertex v is solid vertex v: it ties block vertex v and the surface
//   vertices at it.
#pragma once

#include <memory>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/mesh/solid_mesh.h"
#include "platform/model/brep.h"

namespace lithra {

// SolidToBRepVertexMapping: solid vertex -> unique vertex of the model.
using SolidToBRepVertexMapping = std::vector<index_t>;
// SolidToBRepElementMapping: border polyhedron facet of the solid -> the
// triangle made of it (mesh_id is the boundary surface's uuid).
using SolidToBRepElementMapping = absl::flat_hash_map<PolyhedronFacet, MeshPolygon>;

// convert_solid_into_brep_from_adjacencies: see the rules above. The solid is
// not changed. O(size of the solid).
std::tuple<BRep, SolidToBRepVertexMapping, SolidToBRepElementMapping>
convert_solid_into_brep_from_adjacencies(const SolidMesh<3>& solid);
// The same, the solid itself becoming the block's mesh instead of a copy of
// it: for callers done with the solid (a large one costs as much to copy as
// to build).
std::tuple<BRep, SolidToBRepVertexMapping, SolidToBRepElementMapping>
convert_solid_into_brep_from_adjacencies(std::unique_ptr<SolidMesh<3>> solid);

}  // namespace lithra
