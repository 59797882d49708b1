// grid_conversion.h: regular grids turned into simplicial meshes.
//
//   auto surface = convert_grid_into_triangulated_surface(grid);   // 2D
//   auto solid = convert_grid_into_tetrahedral_solid(grid);        // 3D
//
// Mesh vertex v is grid vertex v (same numbering, axis 0 fastest), so a
// one-cell grid gives its four corners in corner order. Every attribute of
// the grid's vertices is copied onto the mesh vertices under the same name.
// Cells are split the same way everywhere, so the pieces of neighbouring
// cells share their faces:
// - 2D: triangles (0, 1, 3) and (0, 3, 2) of each cell's corners, both
//   counter-clockwise; cell c gives triangles 2c and 2c + 1.
// - 3D: the six tetrahedra around the diagonal from corner 0 to corner 7,
//   all positively oriented; cell c gives tetrahedra 6c to 6c + 5.
#pragma once

#include <memory>

#include "platform/mesh/grid.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {

std::unique_ptr<TriangulatedSurface<2>> convert_grid_into_triangulated_surface(
    const Grid<2>& grid);

std::unique_ptr<TetrahedralSolid<3>> convert_grid_into_tetrahedral_solid(
    const Grid<3>& grid);

}  // namespace lithra
