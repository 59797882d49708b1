// smallest_fitting_double.h: the smallest double of an interval that meets a
// condition which, once met, stays met for every larger double, such as a
// cell count under a cap as the cell length grows.
//
//   const double length = smallest_fitting_double(
//       target, 2 * extent, [&](double l) { return nb_cells(l) <= cap; });
#pragma once

#include <cstdint>
#include <cstring>

namespace lithra {

// smallest_fitting_double: the smallest double in (too_small, large_enough]
// for which fits holds, given 0 <= too_small < large_enough and
// fits(large_enough). Positive doubles are ordered as their bit patterns, so
// bisecting on the patterns ends in at most 64 calls of fits and returns that
// double exactly, never more than the condition needs.
template <typename Condition>
double smallest_fitting_double(double too_small, double large_enough,
                               const Condition& fits) {
    const auto to_bits = [](double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    const auto from_bits = [](std::uint64_t bits) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    std::uint64_t low = to_bits(too_small);
    std::uint64_t high = to_bits(large_enough);
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (fits(from_bits(middle))) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return from_bits(high);
}

}  // namespace lithra
