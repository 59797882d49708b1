/*
 * Tests the builder from a grid's outside view. They check exact counts and lengths when the
 * target fits, a cap that enlarges the length no more than needed, boxes flat along an axis or
 * reduced to a point, and each rejected argument. box_of makes a box from two corners.
 * expect_covers checks the rule every built grid keeps: it starts at the box's min and reaches at
 * least its max on each axis.
 */
#include <limits>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/grid_builder.h"

namespace lithra {
namespace {

template <index_t dimension>
BoundingBox<dimension> box_of(const Point<dimension>& min, const Point<dimension>& max) {
    BoundingBox<dimension> box;
    box.add_point(min);
    box.add_point(max);
    return box;
}

// The min is compared exactly, since the grid starts at box.min(). The max only has to be at least
// the box's, since lengths may be raised by rounding.
template <index_t dimension>
void expect_covers(const Grid<dimension>& grid, const BoundingBox<dimension>& box) {
    const auto grid_box = grid.grid_bounding_box();
    EXPECT_EQ(grid_box.min(), box.min());
    for (local_index_t axis = 0; axis < dimension; ++axis) {
        EXPECT_GE(grid_box.max().value(axis), box.max().value(axis)) << int{axis};
    }
}

// The extents are 10, 3.5 and 1 with length 1, giving 10, 4 and 1 cells: 40 cells, well under the
// cap. 3.5 / 4 = 0.875 is exact in binary, so the last line lands exactly on the box's max.
TEST(GridBuilder, TargetLengthSpansTheBox) {
    const auto box = box_of<3>(Point<3>{{-1, 0, 2}}, Point<3>{{9, 3.5, 3}});
    const auto grid =
        build_grid_from_bbox_target_length_and_maximum_cell_number<3>(box, 1., 1000);
    EXPECT_EQ(grid.nb_cells_in_direction(0), 10u);
    EXPECT_EQ(grid.nb_cells_in_direction(1), 4u);
    EXPECT_EQ(grid.nb_cells_in_direction(2), 1u);
    EXPECT_EQ(grid.cell_length_in_direction(0), 1.);
    EXPECT_EQ(grid.cell_length_in_direction(1), 0.875);
    EXPECT_EQ(grid.grid_bounding_box().max(), box.max());
    expect_covers(grid, box);
}

// The extents are 100.2 by 37.7. A length of 0.01 would give about 10020 x 3770 cells, so the cap
// of 1000 forces a longer length.
TEST(GridBuilder, CapEnlargesTheLengthJustEnough) {
    const auto box = box_of<2>(Point<2>{{0.1, 0.2}}, Point<2>{{100.3, 37.9}});
    const index_t cap = 1000;
    const auto grid =
        build_grid_from_bbox_target_length_and_maximum_cell_number<2>(box, 0.01, cap);
    const index_t n0 = grid.nb_cells_in_direction(0);
    const index_t n1 = grid.nb_cells_in_direction(1);
    EXPECT_LE(grid.nb_cells(), cap);
    // Any shorter length adds a row or a column, which would break the cap.
    EXPECT_GT(std::max((n0 + 1) * n1, n0 * (n1 + 1)), cap);
    expect_covers(grid, box);

    // At 1e-6 the 1 x 2 x 3 box would need about 6e18 cells. Requiring more than half the cap
    // checks that the length grew only about as much as needed.
    const auto big = box_of<3>(Point<3>{{0, 0, 0}}, Point<3>{{1, 2, 3}});
    const auto capped = build_grid_from_bbox_target_length_and_maximum_cell_number<3>(
        big, 1e-6, 10000000);
    EXPECT_LE(capped.nb_cells(), 10000000u);
    EXPECT_GT(capped.nb_cells(), 10000000u / 2);
    expect_covers(capped, big);
}

// The box is flat along axis 1: that axis gets one cell of the target length 1, while axes 0 and 2
// get 4 and 2 unit cells.
TEST(GridBuilder, FlatBoxGetsOneCellAcrossIt) {
    const auto flat = box_of<3>(Point<3>{{0, 5, 0}}, Point<3>{{4, 5, 2}});
    const auto grid =
        build_grid_from_bbox_target_length_and_maximum_cell_number<3>(flat, 1., 100);
    EXPECT_EQ(grid.nb_cells_in_direction(0), 4u);
    EXPECT_EQ(grid.nb_cells_in_direction(1), 1u);
    EXPECT_EQ(grid.nb_cells_in_direction(2), 2u);
    EXPECT_EQ(grid.cell_length_in_direction(1), 1.);
    EXPECT_TRUE(grid.contains(Point<3>{{2, 5, 1}}));

    // Both axes are flat, so the single cell is 0.5 on a side with its corner at (1, 1). It meets
    // the cap of 1, and the box's own point is found in it.
    const auto point = box_of<2>(Point<2>{{1, 1}}, Point<2>{{1, 1}});
    const auto single =
        build_grid_from_bbox_target_length_and_maximum_cell_number<2>(point, 0.5, 1);
    EXPECT_EQ(single.nb_cells(), 1u);
    EXPECT_EQ(single.cells(Point<2>{{1, 1}}).size(), 1u);
}

TEST(GridBuilder, InvalidArgumentsThrow) {
    const auto box = box_of<2>(Point<2>{{0, 0}}, Point<2>{{1, 1}});
    const double inf = std::numeric_limits<double>::infinity();
    // NaN passes neither the finiteness test nor the positivity test, so it is rejected like zero,
    // negatives and infinity.
    for (const double length : {0., -1., inf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(build_grid_from_bbox_target_length_and_maximum_cell_number<2>(
                         box, length, 100),
                     QuarzelException)
            << length;
    }
    EXPECT_THROW(
        build_grid_from_bbox_target_length_and_maximum_cell_number<2>(box, 0.1, 0),
        QuarzelException);
    EXPECT_THROW(build_grid_from_bbox_target_length_and_maximum_cell_number<2>(
                     BoundingBox<2>{}, 0.1, 100),
                 QuarzelException);
    // An infinite max gives an infinite extent along axis 0.
    EXPECT_THROW(build_grid_from_bbox_target_length_and_maximum_cell_number<2>(
                     box_of<2>(Point<2>{{0, 0}}, Point<2>{{inf, 1}}), 0.1, 100),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
