// grid_builder.h: regular grids laid over a bounding box.
//
//   BoundingBox<3> box = ...;
//   LightRegularGrid<3> grid =
//       build_grid_from_bbox_target_length_and_maximum_cell_number<3>(box, 10.0,
//       10000000);
//   // grid.nb_cells() <= 10000000 and grid.grid_bounding_box() covers box
//
// Sizing rule.
// 1. The cell count for a length L is the product over the axes of
//    n_a(L) = ceil(extent_a / L), or 1 along an axis where the box is flat.
// 2. L is the target length if that count is at most max_nb_cells (and the
//    grid vertices fit in index_t); otherwise L is the smallest double above
//    the target for which both hold, so the length grows exactly as much as
//    the cap requires and the cap is never exceeded.
// 3. The grid starts at the box's min corner and has n_a(L) cells along each
//    axis. Along a non-flat axis the cell length is extent_a / n_a(L), at
//    most L, so that the grid spans the box with no margin; it is raised by
//    the last bits of rounding when needed so that the last grid line is
//    never short of the box's max. Along a flat axis the one cell has length L.
// Cells are thus as close to cubes of side L as the box allows.
#pragma once

#include "platform/geometry/bounding_box.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {

// build_grid_from_bbox_target_length_and_maximum_cell_number: see the sizing
// rule above. box: the region to cover, in world units; target_cell_length:
// the wished cell side, same units; max_nb_cells: the cap on the cell count.
// Throws QuarzelException when the box is empty or not finite, the target
// length is not positive and finite, the cap is zero, or the resulting grid
// is invalid (for example a cell length too small for the box coordinates).
template <index_t dimension>
LightRegularGrid<dimension> build_grid_from_bbox_target_length_and_maximum_cell_number(
    const BoundingBox<dimension>& box, double target_cell_length, index_t max_nb_cells);

}  // namespace lithra
