/*
 * Tests conservative_rasterize_segment on 2D grids in three ways: hand-checked segments, a
 * randomized comparison with every_cell_met (a slow reference that tests each cell on its own),
 * and a check that a non-finite end point throws QuarzelException. A cell counts as met even when
 * the segment only touches its border or a corner. The expected lists are sorted by column, then
 * row, which is the order every_cell_met builds, so the rasterizer must return cells in that
 * order, each once.
 */
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/rasterize.h"

namespace lithra {
namespace {

using Cells = std::vector<CellIndices<2>>;

// End point order is kept, so the cases below that run right to left or downward test both
// directions.
Segment<2> segment(double x0, double y0, double x1, double y1) {
    return Segment<2>{Point<2>{{x0, y0}}, Point<2>{{x1, y1}}};
}

TEST(ConservativeRasterizeSegment, HandCheckedSegments) {
    // Unit cells, columns 0 to 3 (x in [0, 4]), rows 0 to 2 (y in [0, 3]).
    const LightRegularGrid<2> grid{Point<2>{}, {{4, 3}}, {{1., 1.}}};
    const struct {
        const char* name;
        Segment<2> segment;
        Cells cells;
    } cases[] = {
        {"along a grid line",
         segment(0.5, 1, 2.5, 1),
         {{{0, 0}}, {{0, 1}}, {{1, 0}}, {{1, 1}}, {{2, 0}}, {{2, 1}}}},
        {"vertical on a grid line through vertices",
         segment(2, 2.5, 2, 0.5),
         {{{1, 0}}, {{1, 1}}, {{1, 2}}, {{2, 0}}, {{2, 1}}, {{2, 2}}}},
        {"vertical inside a column", segment(1.5, 0.5, 1.5, 1.5), {{{1, 0}}, {{1, 1}}}},
        {"diagonal through grid vertices",
         segment(2.5, 2.5, 0.5, 0.5),
         {{{0, 0}}, {{0, 1}}, {{1, 0}}, {{1, 1}}, {{1, 2}}, {{2, 1}}, {{2, 2}}}},
        {"falling, not through vertices",
         segment(0.5, 2.75, 3.5, 0.25),
         {{{0, 2}}, {{1, 1}}, {{1, 2}}, {{2, 0}}, {{2, 1}}, {{3, 0}}}},
        {"ending on a grid line",
         segment(0.5, 0.5, 2, 0.5),
         {{{0, 0}}, {{1, 0}}, {{2, 0}}}},
        {"ending at a grid vertex",
         segment(0.5, 0.25, 2, 1),
         {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{2, 0}}, {{2, 1}}}},
        {"zero length inside a cell", segment(1.5, 0.5, 1.5, 0.5), {{{1, 0}}}},
        {"zero length at a grid vertex",
         segment(1, 1, 1, 1),
         {{{0, 0}}, {{0, 1}}, {{1, 0}}, {{1, 1}}}},
        {"entering on the left", segment(-1, 0.5, 1.5, 0.5), {{{0, 0}}, {{1, 0}}}},
        {"crossing through border vertices",
         segment(-2, -1, 2, 3),
         {{{0, 0}}, {{0, 1}}, {{0, 2}}, {{1, 1}}, {{1, 2}}, {{2, 2}}}},
        {"entering at a bottom vertex",
         segment(2.5, -1, 3.5, 1),
         {{{2, 0}}, {{3, 0}}, {{3, 1}}}},
        {"steep, both ends outside",
         segment(1.25, -5, 1.75, 5),
         {{{1, 0}}, {{1, 1}}, {{1, 2}}}},
        {"touching the top-left corner only", segment(-1, 2, 1, 4), {{{0, 2}}}},
        {"falling onto the top-right corner", segment(3.5, 3.5, 4.5, 2.5), {{{3, 2}}}},
        {"passing by a corner", segment(-1, 2.5, 0.5, 4), {}},
        {"outside", segment(-1, -1, 5, -0.5), {}},
    };
    // EXPECT_EQ lets every case run after one fails; the streamed name tells which case it was.
    for (const auto& test : cases) {
        EXPECT_EQ(conservative_rasterize_segment<2>(grid, test.segment), test.cells)
            << test.name;
    }
}

// Reference: test every cell on its own. Separating axes of a segment and a
// rectangle: the two coordinate axes and the segment's normal.
Cells every_cell_met(const Grid<2>& grid, const Segment<2>& s) {
    const Point<2>& p = s.vertex(0);
    const Point<2>& q = s.vertex(1);
    Cells result;
    for (index_t i = 0; i < grid.nb_cells_in_direction(0); ++i) {
        for (index_t j = 0; j < grid.nb_cells_in_direction(1); ++j) {
            const double x0 = grid.grid_line_position(0, i);
            const double x1 = grid.grid_line_position(0, i + 1);
            const double y0 = grid.grid_line_position(1, j);
            const double y1 = grid.grid_line_position(1, j + 1);
            // Bounding-box test with strict comparisons, so a cell that only touches the segment's
            // box is kept: the box of segment(1, 1, 1, 1) passes for all four cells around vertex
            // (1, 1).
            if (std::max(p.value(0), q.value(0)) < x0 ||
                std::min(p.value(0), q.value(0)) > x1 ||
                std::max(p.value(1), q.value(1)) < y0 ||
                std::min(p.value(1), q.value(1)) > y1) {
                continue;
            }
            // Counts the corners strictly on each side of the line through p and q; a corner on
            // the line counts for neither.
            int positive = 0;
            int negative = 0;
            for (const Point<2>& corner : {Point<2>{{x0, y0}}, Point<2>{{x1, y0}},
                                           Point<2>{{x0, y1}}, Point<2>{{x1, y1}}}) {
                const Side side = orientation_2d(p, q, corner);
                positive += side == Side::positive;
                negative += side == Side::negative;
            }
            // With the box test passed, the line misses the cell only when all four corners lie
            // strictly on one side; a corner on the line, or corners on both sides, means the
            // segment meets the closed cell.
            if (positive < 4 && negative < 4) {
                // i runs in the outer loop, so the result is sorted by column, then row.
                result.push_back({{i, j}});
            }
        }
    }
    return result;
}

// The grid spans x in [-0.5, 4] (9 cells of 0.5) and y in [0.25, 4.75] (6 cells of 0.75), while
// end points range over x in [-2, 6] and y in [-1.5, 6.5]; every grid line is a multiple of 0.25,
// so lattice points land exactly on lines and vertices.
TEST(ConservativeRasterizeSegment, MatchesTestingEveryCell) {
    // End points on a quarter lattice over and around the grid: many pass
    // through grid vertices, run along grid lines or start outside.
    const LightRegularGrid<2> grid{Point<2>{{-0.5, 0.25}}, {{9, 6}}, {{0.5, 0.75}}};
    // A fixed seed keeps the drawn segments the same from run to run.
    std::mt19937 random{42};
    std::uniform_int_distribution<int> x_step{-8, 24};
    std::uniform_int_distribution<int> y_step{-6, 26};
    for (int trial = 0; trial < 3000; ++trial) {
        const auto s = segment(x_step(random) * 0.25, y_step(random) * 0.25,
                               x_step(random) * 0.25, y_step(random) * 0.25);
        // ASSERT_EQ stops at the first mismatch and prints its end points.
        ASSERT_EQ(conservative_rasterize_segment<2>(grid, s), every_cell_met(grid, s))
            << s.vertex(0).string() << " -> " << s.vertex(1).string();
    }
}

TEST(ConservativeRasterizeSegment, NonFiniteVertexThrows) {
    const LightRegularGrid<2> grid{Point<2>{}, {{4, 3}}, {{1., 1.}}};
    EXPECT_THROW(conservative_rasterize_segment<2>(
                     grid, segment(0, 0, std::numeric_limits<double>::quiet_NaN(), 1)),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
