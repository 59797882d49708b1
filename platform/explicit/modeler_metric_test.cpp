/*
 * Tests that ModelerMetric sizes from the spacing of distinct points, holds them strictly inside
 * the grid, gives a flat set two cells along its flat axis, and refuses empty, coincident or
 * non-finite input without losing stored points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/modeler_metric.h"

namespace lithra {
namespace {

// lattice: n x n x n points `spacing` apart from the origin, each added twice
// as the shared vertices of neighbouring surfaces are.
ModelerMetric<3> lattice(index_t n, double spacing) {
    ModelerMetric<3> modeler;
    for (index_t i = 0; i < n; ++i) {
        for (index_t j = 0; j < n; ++j) {
            for (index_t k = 0; k < n; ++k) {
                const Point<3> point{{i * spacing, j * spacing, k * spacing}};
                modeler.add_point(point);
                // Each point is added twice; the spacing must still come out as the lattice step,
                // not zero.
                modeler.add_point(point);
            }
        }
    }
    return modeler;
}

TEST(ModelerMetric, SizesFromThePointsSpacingAndHoldsThemStrictly) {
    for (const double spacing : {1.0, 0.25}) {
        const auto metric = lattice(6, spacing).build();
        // Every lattice point's nearest distinct neighbour is one step away, so the median is
        // exactly the spacing; a 6-point side spans 5 steps, giving 7 cells per axis.
        EXPECT_DOUBLE_EQ(metric.target_length(), spacing);
        // Points on the hull (the lattice's corners) are strictly inside.
        const auto box = metric.grid().grid_bounding_box();
        for (local_index_t axis = 0; axis < 3; ++axis) {
            // Strict comparisons: the lattice's corners must not lie on the grid's boundary.
            EXPECT_LT(box.min().value(axis), 0);
            EXPECT_GT(box.max().value(axis), 5 * spacing);
        }
    }
}

TEST(ModelerMetric, FlatPointsGiveAVolume) {
    ModelerMetric<3> modeler;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            // All points at z = 7 and 2 apart in x and y.
            modeler.add_point(Point<3>{{2.0 * i, 2.0 * j, 7}});
        }
    }
    const auto metric = modeler.build();
    EXPECT_DOUBLE_EQ(metric.target_length(), 2.0);
    // Zero extent along z gives ceil(0) + 2 = 2 cells.
    EXPECT_EQ(metric.grid().nb_cells_in_direction(2), 2u);
    EXPECT_LT(metric.grid().grid_bounding_box().min().value(2), 7);
}

TEST(ModelerMetric, RefusesWhatCannotBeSizedAndKeepsItsPoints) {
    ModelerMetric<3> modeler;
    EXPECT_THROW(modeler.build(), QuarzelException);
    modeler.add_point(Point<3>{{1, 2, 3}});
    modeler.add_point(Point<3>{{1, 2, 3}});
    // Two copies of one point still have no distinct spacing.
    EXPECT_THROW(modeler.build(), QuarzelException);

    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {inf, -inf, std::nan("")}) {
        EXPECT_THROW(modeler.add_point(Point<3>{{0, bad, 0}}), QuarzelException);
    }
    // The three rejected points stored nothing.
    EXPECT_EQ(modeler.nb_points(), 2u);
    modeler.add_point(Point<3>{{1, 2, 4}});
    // Each of the three points now has a distinct neighbour at distance 1, so the median is 1.
    EXPECT_DOUBLE_EQ(modeler.build().target_length(), 1.0);
}

}  // namespace
}  // namespace lithra
