// rasterize.h: the grid cells a segment touches.
//
//   std::vector<CellIndices<2>> touched =
//       conservative_rasterize_segment<2>(grid, Segment<2>{a, b});
//   // every cell whose closed rectangle the segment meets, sides and
//   // corners included
//
// The answer is exact: the segment's end points and the grid lines (the
// doubles of Grid::grid_line_position) are compared exactly and the side of
// a cell corner relative to the segment's line is an exact orientation
// predicate. A segment running along a grid line touches the cells on both
// sides; one through a grid vertex touches the four cells around it.
#pragma once

#include <vector>

#include "platform/geometry/segment.h"
#include "platform/mesh/grid.h"

namespace lithra {

// conservative_rasterize_segment: every cell of `grid` whose closed box
// meets the closed segment, each once, sorted by axis-0 index, then by
// axis-1 index. Parts of the segment outside the grid touch nothing; a
// zero-length segment gives the cells containing its point. The cost grows
// with the number of cells returned (a walk along the segment), plus a
// logarithmic search where the segment enters the grid from outside.
// Provided for dimension 2. Throws QuarzelException when a segment
// coordinate is not finite.
template <index_t dimension>
std::vector<CellIndices<dimension>> conservative_rasterize_segment(
    const Grid<dimension>& grid, const Segment<dimension>& segment);

template <>
std::vector<CellIndices<2>> conservative_rasterize_segment<2>(const Grid<2>& grid,
                                                              const Segment<2>& segment);

}  // namespace lithra
