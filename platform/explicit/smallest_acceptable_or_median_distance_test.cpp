/*
 * Checks the cell length on a 10 by 10 lattice of doubled points in a small and a huge box, the
 * fallback for a single position, and the three inputs that must throw.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/smallest_acceptable_or_median_distance.h"

namespace lithra {
namespace detail {
namespace {

// Square box from (0, 0) to (size, size).
BoundingBox<2> box(double size) {
    BoundingBox<2> result;
    result.add_point(Point<2>{{0, 0}});
    result.add_point(Point<2>{{size, size}});
    return result;
}

TEST(SmallestAcceptableOrMedianDistance, MedianSpacingIgnoringCoincidentPoints) {
    std::vector<Point<2>> lattice;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            // Each point is doubled, and the zero distances to its twin are dropped, so the median
            // stays the lattice step 2.
            lattice.push_back(Point<2>{{2.0 * i, 2.0 * j}});
            lattice.push_back(
                Point<2>{{2.0 * i, 2.0 * j}});  // twice: ignored as neighbour
        }
    }
    // In box(20) the floor is sqrt(400 / 1e7), about 0.0063, far below the spacing 2.
    EXPECT_DOUBLE_EQ(
        smallest_acceptable_or_median_distance<2>(box(20), NNSearch<2>{lattice}), 2.0);
    // In a huge box the spacing would break the cell cap: 1e6 x 1e6 / 1e7 cells.
    EXPECT_DOUBLE_EQ(
        smallest_acceptable_or_median_distance<2>(box(1e6), NNSearch<2>{lattice}),
        std::sqrt(1e12 / 1e7));
    // One position only: a fiftieth of the box.
    const std::vector<Point<2>> single{Point<2>{{1, 1}}, Point<2>{{1, 1}}};
    // Both points coincide, so there is no spacing and the result is 100 / 50 = 2.
    EXPECT_DOUBLE_EQ(
        smallest_acceptable_or_median_distance<2>(box(100), NNSearch<2>{single}), 2.0);
}

TEST(SmallestAcceptableOrMedianDistance, RefusesWhatCannotBeSized) {
    // The empty search throws before the box is looked at.
    EXPECT_THROW(smallest_acceptable_or_median_distance<2>(box(1), NNSearch<2>{{}}),
                 QuarzelException);
    const std::vector<Point<2>> single{Point<2>{{1, 1}}};
    // A default box is empty.
    EXPECT_THROW(
        smallest_acceptable_or_median_distance<2>(BoundingBox<2>{}, NNSearch<2>{single}),
        QuarzelException);
    // A box of one point has no extent, and a one-point search has no spacing, so the length is 0
    // and the call throws.
    BoundingBox<2> point_box;
    point_box.add_point(Point<2>{{1, 1}});
    EXPECT_THROW(
        smallest_acceptable_or_median_distance<2>(point_box, NNSearch<2>{single}),
        QuarzelException);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
