// mesh_vertex_lattice.h: the regular grid whose nodes carry every vertex of
// a solid mesh, when there is one (a block meshed by the tetrahedra of a
// grid, or carved out of one).
//
//   if (const auto lattice = detail::mesh_vertex_lattice(block.mesh())) {
//       // every vertex of the mesh is a node of *lattice
//   }
//
// Along each axis the mesh's distinct vertex coordinates must be evenly
// spaced from the smallest to the largest: the lattice then starts at the
// mesh's box min corner and has one cell between consecutive coordinates.
// Coordinates may differ from their lattice line by the rounding that laying
// out a grid in doubles leaves (a millionth of a cell at most): the lattice
// only tells a solver where to put its nodes, and a vertex a rounding off a
// node is read from its cell as well as from the node. A mesh flat along an
// axis, empty, or with more than 10,000,000 lattice cells has no lattice.
#pragma once

#include <optional>

#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/solid_mesh.h"

namespace lithra {
namespace detail {

std::optional<LightRegularGrid<3>> mesh_vertex_lattice(const SolidMesh<3>& mesh);

}  // namespace detail
}  // namespace lithra
