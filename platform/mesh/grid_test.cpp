/*
 * Tests the grid's indexing, geometry and point location on LightRegularGrid. It covers the vertex
 * index round trip, points, barycenters and box. It also covers local corner numbering, exact cell
 * finding on grid lines, agreement between point location and cells_around, and the order of axis
 * neighbours. as_vector turns a CellList into a std::vector so whole lists compare in one
 * EXPECT_EQ.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {
namespace {

using Cells2 = std::vector<CellIndices<2>>;

Cells2 as_vector(const Grid<2>::CellList& cells) {
    return {cells.begin(), cells.end()};
}

TEST(Grid, VertexIndicesRoundTripAndPoints) {
    // 2, 3 and 4 cells give 3 x 4 x 5 = 60 vertices.
    const LightRegularGrid<3> grid{Point<3>{{1, 2, 3}}, {{2, 3, 4}}, {{0.5, 1., 2.}}};
    EXPECT_EQ(grid.nb_grid_vertices(), 3u * 4u * 5u);
    EXPECT_EQ(grid.vertex_index({{2, 3, 4}}), grid.nb_grid_vertices() - 1);
    // Axis 0 runs fastest with 3 vertices per row, so (1, 2, 0) is 1 + 3 x 2 = 7.
    EXPECT_EQ(grid.vertex_index({{1, 2, 0}}), 1u + 3u * 2u);
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        EXPECT_EQ(grid.vertex_index(grid.vertex_indices(v)), v);
    }
    // The coordinates are 1 + 2 x 0.5 = 2, 2 + 1 x 1 = 3 and 3 + 3 x 2 = 9.
    EXPECT_EQ(grid.point(grid.vertex_index({{2, 1, 3}})), (Point<3>{{2, 3, 9}}));
    EXPECT_EQ(grid.cell_barycenter({{1, 0, 3}}), (Point<3>{{1.75, 2.5, 10}}));
    // The cell size is 0.5 x 1 x 2 = 1.
    EXPECT_EQ(grid.cell_size(), 1.);
    const auto box = grid.grid_bounding_box();
    EXPECT_EQ(box.min(), (Point<3>{{1, 2, 3}}));
    EXPECT_EQ(box.max(), (Point<3>{{2, 5, 11}}));
    EXPECT_THROW(grid.vertex_index({{3, 0, 0}}), QuarzelException);
    EXPECT_THROW(grid.vertex_indices(grid.nb_grid_vertices()), QuarzelException);
}

TEST(Grid, CellCornersUseBitPerAxisNumbering) {
    const LightRegularGrid<2> grid{Point<2>{}, {{4, 3}}, {{1., 1.}}};
    const CellIndices<2> cell{{1, 1}};
    const std::array<VertexIndices<2>, 4> corners{
        {{{1, 1}}, {{2, 1}}, {{1, 2}}, {{2, 2}}}};
    EXPECT_EQ(grid.cell_vertices(cell), corners);
    for (local_index_t q = 0; q < 4; ++q) {
        EXPECT_EQ(grid.cell_local_vertex(cell, corners[q]), q);
    }
    // (3, 1) is two steps along axis 0 from the cell's corner, and (0, 2) lies left of it, so
    // neither is a corner.
    EXPECT_EQ(grid.cell_local_vertex(cell, {{3, 1}}), NO_LID);
    EXPECT_EQ(grid.cell_local_vertex(cell, {{0, 2}}), NO_LID);
    EXPECT_THROW(grid.cell_vertex_indices(cell, 4), QuarzelException);

    const LightRegularGrid<3> grid3{Point<3>{}, {{2, 2, 2}}, {{1., 1., 1.}}};
    // Local vertex 6 has bits 1 and 2 set, giving (1, 0 + 1, 1 + 1) = (1, 1, 2).
    EXPECT_EQ(grid3.cell_vertex_indices({{1, 0, 1}}, 6), (VertexIndices<3>{{1, 1, 2}}));
    for (local_index_t q = 0; q < 8; ++q) {
        EXPECT_EQ(grid3.cell_local_vertex({{1, 0, 1}},
                                          grid3.cell_vertex_indices({{1, 0, 1}}, q)),
                  q);
    }
}

TEST(Grid, CellsOfAPointAreDecidedExactlyOnGridLines) {
    // Lines x = 1, 1.5, 2, 2.5, 3 and y = 2, 4, 6, 8.
    const LightRegularGrid<2> grid{Point<2>{{1, 2}}, {{4, 3}}, {{0.5, 2.}}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cases in order: inside a cell; on x = 2 (two cells); on y = 6 (two cells); on the vertex (2,
    // 4) (four cells, in linear order); on the first and last lines (one cell each); on the last x
    // line (two cells); and three points outside.
    const struct {
        Point<2> point;
        Cells2 cells;
    } cases[] = {
        {Point<2>{{1.7, 3}}, {{{1, 0}}}},
        {Point<2>{{2, 5}}, {{{1, 1}}, {{2, 1}}}},
        {Point<2>{{2.2, 6}}, {{{2, 1}}, {{2, 2}}}},
        {Point<2>{{2, 4}}, {{{1, 0}}, {{2, 0}}, {{1, 1}}, {{2, 1}}}},
        {Point<2>{{1, 7}}, {{{0, 2}}}},
        {Point<2>{{3, 8}}, {{{3, 2}}}},
        {Point<2>{{3, 4}}, {{{3, 0}}, {{3, 1}}}},
        {Point<2>{{0.9, 3}}, {}},
        {Point<2>{{2, std::nextafter(8., 9.)}}, {}},
        {Point<2>{{nan, 3}}, {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(as_vector(grid.cells(test.point)), test.cells) << test.point.string();
        // contains must agree with whether any cell was found.
        EXPECT_EQ(grid.contains(test.point), !test.cells.empty()) << test.point.string();
    }
}

TEST(Grid, EveryGridPointLiesInTheCellsAroundItsVertex) {
    // Lengths and origin that are not binary fractions: the grid points
    // carry rounding, and must still fall exactly on their lines.
    const LightRegularGrid<2> grid{Point<2>{{0.3, -0.7}}, {{7, 5}}, {{0.1, 0.7}}};
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        const auto vertex = grid.vertex_indices(v);
        // Each grid point, despite its rounding, must be found in exactly the cells that have its
        // vertex as a corner, in the same order.
        EXPECT_EQ(grid.cells(grid.point(v)), grid.cells_around(vertex)) << v;
    }
    // Each corner of the 7 x 5 grid touches one cell.
    EXPECT_EQ(as_vector(grid.cells_around({{0, 0}})), (Cells2{{{0, 0}}}));
    EXPECT_EQ(as_vector(grid.cells_around({{7, 0}})), (Cells2{{{6, 0}}}));
    EXPECT_EQ(as_vector(grid.cells_around({{0, 5}})), (Cells2{{{0, 4}}}));
    EXPECT_EQ(as_vector(grid.cells_around({{7, 5}})), (Cells2{{{6, 4}}}));
    // A vertex on the top side touches two cells, and an inner vertex touches four.
    EXPECT_EQ(as_vector(grid.cells_around({{3, 5}})), (Cells2{{{2, 4}}, {{3, 4}}}));
    EXPECT_EQ(as_vector(grid.cells_around({{3, 2}})),
              (Cells2{{{2, 1}}, {{3, 1}}, {{2, 2}}, {{3, 2}}}));
    // 8 exceeds the 7 cells along axis 0.
    EXPECT_THROW(grid.cells_around({{8, 0}}), QuarzelException);
}

TEST(Grid, VerticesAroundVertexAreTheAxisNeighbours) {
    const LightRegularGrid<3> grid{Point<3>{}, {{2, 2, 2}}, {{1., 1., 1.}}};
    const auto around = [&](VertexIndices<3> vertex) {
        std::vector<VertexIndices<3>> result;
        for (const index_t v : grid.vertices_around_vertex(grid.vertex_index(vertex))) {
            result.push_back(grid.vertex_indices(v));
        }
        return result;
    };
    // The order is previous then next along axis 0, then axis 1, then axis 2.
    EXPECT_EQ(around({{1, 1, 1}}), (std::vector<VertexIndices<3>>{{{0, 1, 1}},
                                                                  {{2, 1, 1}},
                                                                  {{1, 0, 1}},
                                                                  {{1, 2, 1}},
                                                                  {{1, 1, 0}},
                                                                  {{1, 1, 2}}}));
    // (2, 0, 1) lies on the last line along axis 0 and the first along axis 1, so it has no next
    // neighbour on axis 0 and no previous one on axis 1.
    EXPECT_EQ(around({{2, 0, 1}}),
              (std::vector<VertexIndices<3>>{
                  {{1, 0, 1}}, {{2, 1, 1}}, {{2, 0, 0}}, {{2, 0, 2}}}));
}

}  // namespace
}  // namespace lithra
