// intersection.h: the intersection point of two 2D segments.
//
//   absl::optional<Point<2>> x = segment_segment_intersection(s, t);
//   if (x) use(*x);
//
// The contact is decided exactly (as segment_segment_intersection_detection
// does); the point is computed exactly and then rounded to the nearest
// double on each axis, so it is the best double approximation and not the
// result of a floating-point formula. A contact at an end of either segment
// returns that end itself, bit for bit.
#pragma once

#include <absl/types/optional.h>

#include "platform/geometry/segment.h"

namespace lithra {

// segment_segment_intersection: the single common point of the two closed
// segments, or empty when they do not meet or meet along more than one
// point (collinear overlap). Throws QuarzelException if a coordinate is not
// finite.
absl::optional<Point<2>> segment_segment_intersection(const Segment<2>& first,
                                                      const Segment<2>& second);

}  // namespace lithra
