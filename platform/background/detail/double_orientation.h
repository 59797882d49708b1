// double_orientation.h: exact orientation of four double points, fast on
// the nearly flat tetrahedra that rounding leaves.
//
//   if (orientation_sign(a, b, c, d) > 0) { ... }   // d on the positive side of a, b, c
//
// The answer is exact and the same as orientation_3d (orientation.h). Most
// tetrahedra are decided by the determinant in doubles and its error bound.
// A nearly flat one whose edges are exact in doubles (nearby points, the
// usual case) is decided by the determinant summed exactly as an expansion
// of doubles (products split into their rounded value and error); only the
// rest goes to the general exact predicate. The rounding repair asks this
// millions of times, mostly about such tetrahedra.
#pragma once

#include "platform/geometry/point.h"

namespace lithra {
namespace detail {

// orientation_sign: +1 if d lies on the side the normal of a, b, c points
// to (right-hand rule), -1 on the other side, 0 if the points are coplanar.
// The coordinates must be finite.
int orientation_sign(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                     const Point<3>& d);

}  // namespace detail
}  // namespace lithra
