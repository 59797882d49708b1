/*
 * Checks CellArray through LightRegularGrid: the axis-0-fastest numbering and its inverse,
 * neighbour lookups that stop at the borders, border detection, and the exceptions thrown for
 * out-of-range cells, indices and axes.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {
namespace {

TEST(CellArray, CellIndicesRoundTripAxisZeroFastest) {
    const LightRegularGrid<2> grid2{Point<2>{}, {{3, 4}}, {{1., 1.}}};
    EXPECT_EQ(grid2.nb_cells(), 12u);
    // Cell (2, 1) in a 3 x 4 grid is 2 + 1 * 3 = 5.
    EXPECT_EQ(grid2.cell_index({{2, 1}}), 5u);
    const LightRegularGrid<3> grid3{Point<3>{}, {{2, 3, 4}}, {{1., 1., 1.}}};
    EXPECT_EQ(grid3.nb_cells(), 24u);
    EXPECT_EQ(grid3.cell_index({{1, 2, 3}}), 1u + 2u * (2u + 3u * 3u));
    for (index_t c = 0; c < grid2.nb_cells(); ++c) {
        EXPECT_EQ(grid2.cell_index(grid2.cell_indices(c)), c);
    }
    for (index_t c = 0; c < grid3.nb_cells(); ++c) {
        EXPECT_EQ(grid3.cell_index(grid3.cell_indices(c)), c);
    }
    // Index 3 along axis 0 equals that axis's count of 3, index 12 equals nb_cells, and axis 2
    // lies past a two-dimensional grid.
    EXPECT_THROW(grid2.cell_index({{3, 0}}), QuarzelException);
    EXPECT_THROW(grid2.cell_indices(12), QuarzelException);
    EXPECT_THROW(grid2.nb_cells_in_direction(2), QuarzelException);
}

TEST(CellArray, NeighboursStopAtTheBorders) {
    const LightRegularGrid<3> grid{Point<3>{}, {{3, 1, 2}}, {{1., 1., 1.}}};
    using Cell = CellIndices<3>;
    EXPECT_EQ(grid.next_cell({{1, 0, 0}}, 0), (Cell{{2, 0, 0}}));
    EXPECT_EQ(grid.previous_cell({{1, 0, 0}}, 0), (Cell{{0, 0, 0}}));
    EXPECT_FALSE(grid.next_cell({{2, 0, 1}}, 0));
    EXPECT_FALSE(grid.previous_cell({{0, 0, 1}}, 0));
    EXPECT_FALSE(grid.next_cell({{1, 0, 0}}, 1));  // one cell along axis 1
    EXPECT_FALSE(grid.previous_cell({{1, 0, 0}}, 1));
    EXPECT_EQ(grid.next_cell({{1, 0, 0}}, 2), (Cell{{1, 0, 1}}));
    EXPECT_FALSE(grid.next_cell({{1, 0, 1}}, 2));
    EXPECT_THROW(grid.next_cell({{1, 0, 0}}, 3), QuarzelException);

    const LightRegularGrid<2> wide{Point<2>{}, {{4, 3}}, {{1., 1.}}};
    EXPECT_TRUE(wide.is_cell_on_border({{0, 1}}));
    // (2, 2) is last along axis 1, whose count is 3, even though it is inside along axis 0.
    EXPECT_TRUE(wide.is_cell_on_border({{2, 2}}));
    EXPECT_FALSE(wide.is_cell_on_border({{1, 1}}));
    EXPECT_FALSE(wide.is_cell_on_border({{2, 1}}));
}

}  // namespace
}  // namespace lithra
