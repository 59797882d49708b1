// exact_predicates.h: the exact primitive predicates every public predicate
// of this module is built from, so that CGAL is compiled in one file only.
//
//   if (detail::exact_orientation_2d(a, b, c) == Side::zero &&
//       detail::exact_collinear_are_ordered_along_line(a, c, b)) { ... }  // c on [a, b]
//
// Each decision is exact on the double inputs (a floating-point filter with
// an exact fallback). Every function throws QuarzelException if a coordinate
// is not finite, since no exact answer exists then.
#pragma once

#include "platform/geometry/point.h"
#include "platform/geometry/position.h"

namespace lithra {
namespace detail {

// exact_orientation_2d: positive if a, b, c turn counter-clockwise.
Side exact_orientation_2d(const Point<2>& a, const Point<2>& b, const Point<2>& c);

// exact_orientation_3d: positive if d is on the side the normal of triangle
// a, b, c points to (right-hand rule), i.e. the signed volume is positive.
Side exact_orientation_3d(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                          const Point<3>& d);

// exact_collinear_3d: true if a, b and c lie on one line (or coincide).
bool exact_collinear_3d(const Point<3>& a, const Point<3>& b, const Point<3>& c);

// exact_collinear_are_ordered_along_line: true if q lies on the closed
// segment [p, r]. Only meaningful for collinear p, q, r (checked by caller).
bool exact_collinear_are_ordered_along_line(const Point<2>& p, const Point<2>& q,
                                            const Point<2>& r);
bool exact_collinear_are_ordered_along_line(const Point<3>& p, const Point<3>& q,
                                            const Point<3>& r);

// exact_coplanar_orientation: in the plane of p, q, r (not collinear), where
// s (coplanar with them) lies relative to the line p q: positive on the side
// of r, negative on the other side, zero on the line.
Side exact_coplanar_orientation(const Point<3>& p, const Point<3>& q, const Point<3>& r,
                                const Point<3>& s);

}  // namespace detail
}  // namespace lithra
