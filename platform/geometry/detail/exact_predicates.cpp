// The only translation unit of the module that includes CGAL's kernel: it is
// slow to compile, so every exact decision goes through the wrappers here.
#include "platform/geometry/detail/exact_predicates.h"

#include <cmath>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// Throws on the first NaN or infinite coordinate, naming the operation and the point, so no such
// value ever reaches a CGAL predicate.
template <index_t dimension>
void check_finite(const Point<dimension>& point, const char* operation) {
    for (index_t axis = 0; axis < dimension; ++axis) {
        if (!std::isfinite(point.value(axis))) {
            throw QuarzelException("[", operation, "] Point (", point.string(),
                                   ") has a coordinate that is not finite.");
        }
    }
}

// The operation name only feeds the error message; the coordinates are copied unchanged into a
// kernel point.
Kernel::Point_2 to_cgal(const Point<2>& point, const char* operation) {
    check_finite(point, operation);
    return Kernel::Point_2{point.value(0), point.value(1)};
}

Kernel::Point_3 to_cgal(const Point<3>& point, const char* operation) {
    check_finite(point, operation);
    return Kernel::Point_3{point.value(0), point.value(1), point.value(2)};
}

// CGAL's Orientation is the same type as Sign, so orientation results pass straight in; COLLINEAR
// and COPLANAR are ZERO and map to Side::zero.
Side to_side(CGAL::Sign sign) {
    if (sign == CGAL::POSITIVE)
        return Side::positive;
    if (sign == CGAL::NEGATIVE)
        return Side::negative;
    return Side::zero;
}

}  // namespace

Side exact_orientation_2d(const Point<2>& a, const Point<2>& b, const Point<2>& c) {
    constexpr const char* operation = "orientation_2d";
    // The three conversions run in an unspecified order, so when several points are non-finite,
    // which one the exception names is not fixed.
    return to_side(CGAL::orientation(to_cgal(a, operation), to_cgal(b, operation),
                                     to_cgal(c, operation)));
}

Side exact_orientation_3d(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                          const Point<3>& d) {
    constexpr const char* operation = "orientation_3d";
    return to_side(CGAL::orientation(to_cgal(a, operation), to_cgal(b, operation),
                                     to_cgal(c, operation), to_cgal(d, operation)));
}

// Returns CGAL's bool directly, with no Side mapping; coincident points count as collinear.
bool exact_collinear_3d(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    constexpr const char* operation = "collinear_3d";
    return CGAL::collinear(to_cgal(a, operation), to_cgal(b, operation),
                           to_cgal(c, operation));
}

// No collinearity check is made here; callers must pass collinear points.
bool exact_collinear_are_ordered_along_line(const Point<2>& p, const Point<2>& q,
                                            const Point<2>& r) {
    constexpr const char* operation = "collinear_are_ordered_along_line";
    return CGAL::collinear_are_ordered_along_line(
        to_cgal(p, operation), to_cgal(q, operation), to_cgal(r, operation));
}

bool exact_collinear_are_ordered_along_line(const Point<3>& p, const Point<3>& q,
                                            const Point<3>& r) {
    constexpr const char* operation = "collinear_are_ordered_along_line";
    return CGAL::collinear_are_ordered_along_line(
        to_cgal(p, operation), to_cgal(q, operation), to_cgal(r, operation));
}

// The sign is relative to r's side of the line p q, so r must not lie on that line.
Side exact_coplanar_orientation(const Point<3>& p, const Point<3>& q, const Point<3>& r,
                                const Point<3>& s) {
    constexpr const char* operation = "coplanar_orientation";
    return to_side(
        CGAL::coplanar_orientation(to_cgal(p, operation), to_cgal(q, operation),
                                   to_cgal(r, operation), to_cgal(s, operation)));
}

}  // namespace detail
}  // namespace lithra
