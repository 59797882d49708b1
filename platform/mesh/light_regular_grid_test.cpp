/*
 * Checks that the grid constructor rejects invalid geometry and that moves, clone and move
 * assignment carry geometry and attributes as the header promises. Each invalid case is built
 * inside EXPECT_THROW, and a failure prints its origin, first count and first length.
 */
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/light_regular_grid.h"

namespace lithra {
namespace {

TEST(LightRegularGrid, InvalidArgumentsThrow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cases cover a zero count, zero, negative, NaN and infinite lengths, a NaN origin, an
    // overflowing last line, lines at 1e17 where a unit step is lost in doubles, 65536 x 65536 =
    // 2^32 cells, and 65535 x 65536 cells that fit while their 65536 x 65537 vertices exceed 2^32
    // - 2.
    const struct {
        Point<2> origin;
        std::array<index_t, 2> cells;
        std::array<double, 2> lengths;
    } cases[] = {
        {Point<2>{}, {{0, 3}}, {{1., 1.}}},
        {Point<2>{}, {{3, 3}}, {{0., 1.}}},
        {Point<2>{}, {{3, 3}}, {{1., -1.}}},
        {Point<2>{}, {{3, 3}}, {{nan, 1.}}},
        {Point<2>{}, {{3, 3}}, {{1., inf}}},
        {Point<2>{{nan, 0}}, {{3, 3}}, {{1., 1.}}},
        {Point<2>{{1e308, 0}}, {{3, 3}}, {{1e308, 1.}}},  // last line overflows
        {Point<2>{{1e17, 0}}, {{3, 3}}, {{1., 1.}}},      // lines collapse
        {Point<2>{}, {{65536, 65536}}, {{1., 1.}}},       // 2^32 cells
        {Point<2>{}, {{65535, 65536}}, {{1., 1.}}},       // cells fit, vertices do not
    };
    for (const auto& test : cases) {
        EXPECT_THROW((LightRegularGrid<2>{test.origin, test.cells, test.lengths}),
                     QuarzelException)
            << test.origin.string() << " " << test.cells[0] << " " << test.lengths[0];
    }
}

TEST(LightRegularGrid, MoveCarriesAttributesAndCloneIsIndependent) {
    LightRegularGrid<2> grid{Point<2>{{1, 1}}, {{2, 3}}, {{1., 0.5}}};
    // 2 x 3 cells give 6 cells and 3 x 4 = 12 grid vertices, so vertex 11 below is the last one.
    EXPECT_EQ(grid.cell_attribute_manager().nb_elements(), 6u);
    EXPECT_EQ(grid.grid_vertex_attribute_manager().nb_elements(), 12u);
    grid.grid_vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, double>("value", 0.)
        ->set_value(11, 4.);

    LightRegularGrid<2> moved{std::move(grid)};
    EXPECT_EQ(moved.nb_cells(), 6u);
    EXPECT_EQ(moved.origin(), (Point<2>{{1, 1}}));
    EXPECT_EQ(
        moved.grid_vertex_attribute_manager().find_attribute<double>("value")->value(11),
        4.);

    // Writing 7 into the clone while the moved grid still reads 4 shows the two grids share no
    // attribute storage.
    LightRegularGrid<2> copy = moved.clone();
    copy.grid_vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, double>("value", 0.)
        ->set_value(11, 7.);
    EXPECT_EQ(
        moved.grid_vertex_attribute_manager().find_attribute<double>("value")->value(11),
        4.);
    EXPECT_EQ(copy.grid_bounding_box().max(), moved.grid_bounding_box().max());

    // Move assignment replaces this 1 x 1 grid's geometry and attributes with the clone's, so it
    // then has 6 cells and reads 7.
    LightRegularGrid<2> assigned{Point<2>{}, {{1, 1}}, {{1., 1.}}};
    assigned = std::move(copy);
    EXPECT_EQ(assigned.nb_cells(), 6u);
    EXPECT_EQ(
        assigned.grid_vertex_attribute_manager().find_attribute<double>("value")->value(
            11),
        7.);
}

}  // namespace
}  // namespace lithra
