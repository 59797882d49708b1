// smallest_acceptable_or_median_distance.h: a grid cell size suited to
// scattered data points: their typical spacing, but never so small that a
// grid over the box would exceed the cell cap.
//
//   NNSearch<2> search(positions);
//   double length = detail::smallest_acceptable_or_median_distance<2>(box, search);
//
// Rule: the median, over the points, of the distance from each point to its
// nearest point at another position (points at the same position are
// ignored as neighbours), raised to the smallest acceptable length, the edge
// of a cube (square) that fills the box in 10,000,000 cells:
// (volume of the box / 10^7)^(1/D), computed over the box's positive
// extents. When no two points differ in position, the spacing is taken as a
// fiftieth of the box's longest side. Throws QuarzelException when the search
// holds no point, the box is empty, or both have no extent (no length > 0).
#pragma once

#include "platform/geometry/bounding_box.h"
#include "platform/geometry/nn_search.h"

namespace lithra {
namespace detail {

template <index_t dimension>
double smallest_acceptable_or_median_distance(const BoundingBox<dimension>& box,
                                              const NNSearch<dimension>& search);

}  // namespace detail
}  // namespace lithra
