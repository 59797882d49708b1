/*
 * Tests Metric's grid rule: cells of exactly the target length with a margin of one to one and a
 * half cells, the length raised to keep the grid under the cap, and refusal of boxes and lengths
 * that cannot be sized.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/metric.h"

namespace lithra {
namespace {

// Grows a box from two corners, so a single point gives a box of zero extent.
BoundingBox<3> box3(const Point<3>& low, const Point<3>& high) {
    BoundingBox<3> box;
    box.add_point(low);
    box.add_point(high);
    return box;
}

// The grid has cells of exactly the target length and leaves between one
// and one and a half cells of margin on every side, flat axes included.
TEST(Metric, GridCoversTheBoxWithOneCellOfMargin) {
    struct Case {
        BoundingBox<3> box;
        double length;
    };
    // The second case is flat along z and sits at y near 1e5, where rounding is larger; the third
    // is a single point.
    const Case cases[] = {
        {box3(Point<3>{{0, 0, 0}}, Point<3>{{10, 5, 2.5}}), 1.0},
        {box3(Point<3>{{-3.7, 1e5, 2}}, Point<3>{{4.1, 1e5 + 3.3, 2}}), 0.3},
        {box3(Point<3>{{1, 1, 1}}, Point<3>{{1, 1, 1}}), 0.5},
    };
    for (const auto& c : cases) {
        const Metric<3> metric{c.box, c.length};
        EXPECT_EQ(metric.target_length(), c.length);
        const auto& grid = metric.grid();
        const auto covered = grid.grid_bounding_box();
        for (local_index_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(grid.cell_length_in_direction(axis), c.length);
            // Margins measured from the grid's box to the covered box on each side of each axis.
            const double low = c.box.min().value(axis) - covered.min().value(axis);
            const double high = covered.max().value(axis) - c.box.max().value(axis);
            for (const double margin : {low, high}) {
                // The relative slack of 1e-9 allows for rounding in the origin, which is the box's
                // minimum minus a computed margin.
                EXPECT_GE(margin, c.length * (1 - 1e-9)) << axis;
                EXPECT_LE(margin, c.length * (1.5 + 1e-9)) << axis;
            }
        }
    }
}

TEST(Metric, RaisesTheLengthToKeepTheGridUnderTheCap) {
    const auto box = box3(Point<3>{{0, 0, 0}}, Point<3>{{1000, 1000, 100}});
    // At 0.01 the grid would need 100002 x 100002 x 10002 cells, about 1e14, far over the cap of
    // 1e7, so the length must rise to a little above 2.15.
    const Metric<3> metric{box, 0.01};
    EXPECT_LE(metric.grid().nb_cells(), Metric<3>::maximum_nb_cells);
    // Close to the cap: the length is raised no more than needed.
    EXPECT_GT(metric.grid().nb_cells(), Metric<3>::maximum_nb_cells * 0.9);
    EXPECT_GT(metric.target_length(), 0.01);
    EXPECT_EQ(metric.grid().cell_length_in_direction(0), metric.target_length());
    EXPECT_TRUE(metric.grid().grid_bounding_box().contains(box.max()));
}

TEST(Metric, RefusesWhatCannotBeSized) {
    const auto unit = box3(Point<3>{{0, 0, 0}}, Point<3>{{1, 1, 1}});
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        BoundingBox<3> box;
        double length;
    };
    // An empty box, a zero, negative, NaN or infinite length, and an infinite extent each throw.
    const Case cases[] = {
        {BoundingBox<3>{}, 1.0},
        {unit, 0.0},
        {unit, -1.0},
        {unit, std::nan("")},
        {unit, inf},
        {box3(Point<3>{{0, 0, 0}}, Point<3>{{inf, 1, 1}}), 1.0},
        // The margin vanishes against the coordinates' magnitude.
        {box3(Point<3>{{1e20, 0, 0}}, Point<3>{{1e20, 1, 1}}), 1e-3},
    };
    for (const auto& c : cases) {
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        EXPECT_THROW((Metric<3>{c.box, c.length}), QuarzelException) << c.length;
    }
}

}  // namespace
}  // namespace lithra
