// surface_part_swaps.h: better-shaped triangles for a surface part before it
// is mapped to xyz, leaving the mapped surface as it is.
//
//   const index_t nb = detail::swap_diagonals_within_cells(
//       part.mesh,
//       [&](index_t vertex) { return vertex_paths[vertex].tetrahedron(); },
//       [&](index_t cell, const Point<3>& point) { return holds(cell, point); });
//
// A part is made of the pieces that the background cells cut out of the
// drawn triangles, among them many needles. Its vertices are mapped to xyz
// by a map that is affine in each cell (a block tetrahedron seen in
// stratigraphic space), and the converted surface is made of the triangles
// of the mapped vertices. Two triangles sharing an edge whose four vertices
// are coplanar (exactly, in doubles) and all lie in one closed cell are
// mapped by one affine map onto two coplanar triangles: the other diagonal
// of their quadrilateral gives the same converted surface. Such a diagonal
// is swapped when the quadrilateral is strictly convex and the swap raises
// the smallest angle of the pair, until no swap does; the cells tried for a
// pair are those of its four vertices.
// Vertices (points and order), the number of triangles, their orientation
// and the edges without adjacent triangle (borders, slits) are kept; the
// mesh is rebuilt under the same uuid when anything was swapped, without
// attributes (it has none at this stage).
#pragma once

#include <functional>
#include <memory>

#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

// swap_diagonals_within_cells returns the number of swaps made.
// `cell_of_vertex` gives a cell holding the vertex; `cell_holds` tells
// whether a closed cell holds a point.
index_t swap_diagonals_within_cells(
    std::unique_ptr<TriangulatedSurface<3>>& mesh,
    const std::function<index_t(index_t vertex)>& cell_of_vertex,
    const std::function<bool(index_t cell, const Point<3>& point)>& cell_holds);

}  // namespace detail
}  // namespace lithra
