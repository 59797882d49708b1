// The intersection point is built with exact rationals from the double
// inputs, then rounded; only CGAL's number type is used here, not its kernel.
#include "platform/geometry/intersection.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <CGAL/Exact_rational.h>

#include "platform/geometry/intersection_detection.h"

namespace lithra {
namespace {

using Exact = CGAL::Exact_rational;

bool has_even_significand(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 1U) == 0;
}

// Nearest double to `value`, ties to the even significand as in IEEE
// rounding.
double round_to_nearest(const Exact& value) {
    auto [low, high] = CGAL::to_interval(value);
    // to_interval is expected to be tight (adjacent doubles); narrow it
    // otherwise so that the comparison below decides between neighbours.
    while (low != high && std::nextafter(low, high) != high) {
        const double middle = low / 2 + high / 2;
        if (middle <= low || middle >= high)
            break;
        if (Exact{middle} <= value) {
            low = middle;
        } else {
            high = middle;
        }
    }
    if (low == high)
        return low;
    const CGAL::Comparison_result side =
        CGAL::compare(value * Exact{2}, Exact{low} + Exact{high});
    if (side == CGAL::SMALLER)
        return low;
    if (side == CGAL::LARGER)
        return high;
    return has_even_significand(low) ? low : high;
}

// Twice the signed area of (from, to, point), exactly.
Exact exact_orientation(const Point<2>& from, const Point<2>& to, const Point<2>& point) {
    const Exact fx{from.value(0)};
    const Exact fy{from.value(1)};
    return (Exact{to.value(0)} - fx) * (Exact{point.value(1)} - fy) -
           (Exact{to.value(1)} - fy) * (Exact{point.value(0)} - fx);
}

}  // namespace

absl::optional<Point<2>> segment_segment_intersection(const Segment<2>& first,
                                                      const Segment<2>& second) {
    const auto [on_first, on_second] =
        segment_segment_intersection_detection(first, second);
    if (on_first == Position::outside || on_first == Position::parallel) {
        return absl::nullopt;
    }
    if (on_first == Position::vertex0)
        return first.vertex(0);
    if (on_first == Position::vertex1)
        return first.vertex(1);
    if (on_second == Position::vertex0)
        return second.vertex(0);
    if (on_second == Position::vertex1)
        return second.vertex(1);
    // A proper crossing: the point at parameter t along `first`, where t is
    // the ratio of the areas its ends make with `second`.
    const Exact area_start =
        exact_orientation(second.vertex(0), second.vertex(1), first.vertex(0));
    const Exact area_end =
        exact_orientation(second.vertex(0), second.vertex(1), first.vertex(1));
    const Exact t = area_start / (area_start - area_end);
    Point<2> result;
    for (local_index_t axis = 0; axis < 2; ++axis) {
        const Exact start{first.vertex(0).value(axis)};
        result.set_value(
            axis,
            round_to_nearest(start + t * (Exact{first.vertex(1).value(axis)} - start)));
    }
    return result;
}

}  // namespace lithra
