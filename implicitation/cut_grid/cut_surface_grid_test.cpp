#include <cmath>

#include <gtest/gtest.h>

#include "implicitation/cut_grid/cut_surface_grid.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/numerics/cut_grid_fdm_curvature_minimization.h"
#include "platform/numerics/cut_grid_scalar_function.h"
#include "platform/numerics/fdm_curvature_minimization.h"

namespace lithra {
namespace detail {
namespace {

using Cell = CellIndices<2>;

std::unique_ptr<EdgedCurve<2>> polyline(std::vector<Point<2>> points,
                                        bool closed = false) {
    return create_polyline(points, closed);
}

CutSurfaceGrid unit_grid(index_t size) {
    return CutSurfaceGrid{Point<2>{{0, 0}}, {size, size}, {1.0, 1.0}};
}

// Every corner of every cut cell has a holder; after the indexation every
// node of every active duplicate is a value node.
void expect_consistent(const CutSurfaceGrid& grid, bool indexed) {
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto cell = grid.cell_indices(c);
        if (!grid.is_cell_cut(cell) || !grid.is_cell_active(cell))
            continue;
        for (local_index_t q = 0; q < 4; ++q) {
            EXPECT_LT(grid.cell_duplicate_index(cell, q), grid.nb_cell_duplicates(cell));
        }
        for (index_t d = 0; indexed && d < grid.nb_cell_duplicates(cell); ++d) {
            for (local_index_t q = 0; q < 4; ++q) {
                const auto node = grid.value_node_in_cut_grid(cell, q, d);
                if (!node)
                    continue;
                EXPECT_LT(*node, grid.nb_value_nodes()) << c << " " << d << " " << int(q);
            }
        }
    }
}

TEST(CutSurfaceGrid, FaultAcrossABoundedDomainKeepsOneSideEachAndJumps) {
    // The domain [0, 4]^2 inside a 5 x 5 grid from (-0.5, -0.5), as the
    // impliciter lays it (the grid overhangs the domain), split by a fault
    // at x = 1.7 running through the column of cells i = 2.
    CutSurfaceGrid grid{Point<2>{{-0.5, -0.5}}, {5, 5}, {1.0, 1.0}};
    const auto boundary = polyline(
        {Point<2>{{0, 0}}, Point<2>{{4, 0}}, Point<2>{{4, 4}}, Point<2>{{0, 4}}}, true);
    const auto fault = polyline({Point<2>{{1.7, 0}}, Point<2>{{1.7, 4}}});
    grid.add_discontinuity(*boundary);
    grid.add_discontinuity(*fault);
    expect_consistent(grid, false);
    for (index_t j = 1; j < 4; ++j) {
        const Cell cell{2, j};
        ASSERT_EQ(grid.nb_cell_duplicates(cell), 2u);
        EXPECT_EQ(grid.cell_duplicate_index(cell, local_index_t{0}),
                  grid.cell_duplicate_index(cell, local_index_t{2}));
        EXPECT_NE(grid.cell_duplicate_index(cell, local_index_t{0}),
                  grid.cell_duplicate_index(cell, local_index_t{1}));
    }
    grid.inactivate_grid_outside_domain();
    EXPECT_EQ(grid.nb_active_cells(), 25u);
    EXPECT_FALSE(
        grid.is_cell_duplicate_active({0, 0}, grid.cell_duplicate_index({0, 0}, 0)));
    EXPECT_TRUE(
        grid.is_cell_duplicate_active({0, 0}, grid.cell_duplicate_index({0, 0}, 3)));
    grid.compute_grid_nodes_indexation();
    expect_consistent(grid, true);
    EXPECT_GT(grid.nb_additional_value_nodes(), 0u);
    // A second indexation finds nothing to assign and keeps every node.
    const index_t nb_value_nodes = grid.nb_value_nodes();
    grid.compute_grid_nodes_indexation();
    EXPECT_EQ(grid.nb_value_nodes(), nb_value_nodes);

    // The right-hand pieces of two cells one above the other share the
    // additional node at the grid vertex (1.5, 1.5), which the left pieces hold.
    const Cell below{2, 1}, above{2, 2};
    const index_t right_below = grid.cell_duplicate_index(below, local_index_t{1});
    const index_t right_above = grid.cell_duplicate_index(above, local_index_t{1});
    const auto shared = grid.value_node_in_cut_grid(below, 2, right_below);
    EXPECT_EQ(shared, grid.value_node_in_cut_grid(above, 0, right_above));
    EXPECT_GE(*shared, grid.nb_grid_value_nodes());

    // A point on the fault lies on both pieces of its cell.
    EXPECT_EQ(grid.cell_duplicate_index(above, Point<2>{{1.7, 2.0}}).size(), 2u);
    EXPECT_EQ(grid.cell_duplicate_index(above, Point<2>{{1.9, 2.0}}),
              (absl::InlinedVector<index_t, 1>{right_above}));

    // Layers offset by 5 across the fault: the solved field keeps the jump.
    class Data : public DataConstraintsManager<2> {
    public:
        Data() {
            for (int i = 0; i <= 40; ++i) {
                for (int j = 0; j <= 40; ++j) {
                    const double x = 0.1 * i, y = 0.1 * j;
                    if (std::abs(x - 1.7) < 0.05)
                        continue;
                    points.push_back(Point<2>{{x, y}});
                    values.push_back(y + (x > 1.7 ? 5 : 0));
                }
            }
        }
        index_t nb_data_points() const override { return points.size(); }
        const Point<2>& data_point_position(index_t p) const override {
            return points[p];
        }
        double data_point_value(index_t p) const override { return values[p]; }
        double data_point_weight(index_t) const override { return 1; }
        std::vector<Point<2>> points;
        std::vector<double> values;
    } data;
    CutGridFDMCurvatureMinimization<2>(grid, data).compute_scalar_function("field");
    CutGridScalarFunction<2> field(grid);
    const index_t left_above = grid.cell_duplicate_index(above, local_index_t{0});
    const auto left = field.value(Point<2>{{1.65, 2.0}}, above, left_above);
    const auto right = field.value(Point<2>{{1.75, 2.0}}, above, right_above);
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(*left, 2.0, 1e-3);
    EXPECT_NEAR(*right, 7.0, 1e-3);
    EXPECT_FALSE(field.value(Point<2>{{1.75, 2.0}}, above, left_above).has_value());
}

// The domain's slanted side passes exactly through the grid vertex (2.5,
// 2.5) and only touches two of the cells around it at that corner, one on
// each side. The cell outside must not share the vertex's node with the
// pieces inside, or the outside domain spreads through it into the inside.
TEST(CutSurfaceGrid, CurveTouchingCellsOnlyAtAGridVertexKeepsTheSidesApart) {
    CutSurfaceGrid grid{Point<2>{{-0.5, -0.5}}, {6, 6}, {1.0, 1.0}};
    const auto boundary = polyline(
        {Point<2>{{0, 0}}, Point<2>{{1.25, 0}}, Point<2>{{3.75, 5}}, Point<2>{{0, 5}}},
        true);
    grid.add_discontinuity(*boundary);
    grid.inactivate_grid_outside_domain();
    grid.compute_grid_nodes_indexation();
    expect_consistent(grid, true);
    // Every active duplicate of every active cell has all its corner nodes.
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto cell = grid.cell_indices(c);
        if (!grid.is_cell_active(cell))
            continue;
        for (index_t d = 0; d < grid.nb_cell_duplicates(cell); ++d) {
            if (!grid.is_cell_duplicate_active(cell, d))
                continue;
            for (local_index_t q = 0; q < 4; ++q) {
                const auto node = grid.value_node_in_cut_grid(cell, q, d);
                ASSERT_TRUE(node.has_value()) << c << " " << d << " " << int(q);
                EXPECT_LT(*node, grid.nb_value_nodes());
            }
        }
    }
    // Cells inside the domain stay active, next to the slanted side too.
    for (const Cell cell : {Cell{1, 1}, Cell{1, 2}, Cell{2, 3}, Cell{1, 4}})
        EXPECT_TRUE(grid.is_cell_active(cell)) << cell[0] << " " << cell[1];
    // Inside, the piece of (2, 2) below the vertex and the cell (2, 3) above
    // it share the vertex's node; the piece of the outside cell (3, 2) is
    // inactive.
    const auto inside_below = grid.value_node_in_cut_grid(
        {2, 2}, 3, grid.cell_duplicate_index(Cell{2, 2}, local_index_t{0}));
    const auto inside_above = grid.value_node_in_cut_grid(
        {2, 3}, 1, grid.cell_duplicate_index(Cell{2, 3}, local_index_t{0}));
    ASSERT_TRUE(inside_below && inside_above);
    EXPECT_EQ(*inside_below, *inside_above);
    EXPECT_FALSE(grid.is_cell_duplicate_active(
        {3, 2}, grid.cell_duplicate_index(Cell{3, 2}, local_index_t{1})));
}

// node_at: the value node, at grid vertex `corner` of the cell, of the
// cell's duplicate holding the point.
index_t node_at(const CutSurfaceGrid& grid, const Cell& cell, local_index_t corner,
                const Point<2>& point) {
    const auto duplicates = grid.cell_duplicate_index(cell, point);
    EXPECT_EQ(duplicates.size(), 1u);
    return grid.value_node_in_cut_grid(cell, corner, duplicates.at(0)).value();
}

// A first curve passes exactly through the grid vertex (2, 2); the cells
// around it that it only touches there are settled with the rest. A later
// curve re-splitting one of the cells around the vertex must keep the two
// sides of the first curve apart at the vertex.
TEST(CutSurfaceGrid, LaterCurveKeepsTheSidesOfAnEarlierOneApartAtAGridVertex) {
    const auto first = polyline({Point<2>{{1.5, 1}}, Point<2>{{2.5, 3}}});
    struct Case {
        const char* name;
        std::vector<Point<2>> second;
    };
    const Case cases[] = {
        {"crossing the cell below the vertex on the right",
         {Point<2>{{2.4, 0.5}}, Point<2>{{3.4, 1.9}}}},
        {"crossing the cell above the vertex on the left",
         {Point<2>{{0.5, 2.2}}, Point<2>{{1.6, 3.5}}}},
        {"crossing the cell cut by the first curve",
         {Point<2>{{1.2, 0.5}}, Point<2>{{1.3, 2.5}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto grid = unit_grid(5);
        grid.add_discontinuity(*first);
        grid.add_discontinuity(*polyline(test.second));
        expect_consistent(grid, false);
        grid.compute_grid_nodes_indexation();
        expect_consistent(grid, true);
        // Corners at the vertex: 3 of cell (1, 1), 2 of (2, 1), 1 of (1, 2),
        // 0 of (2, 2). Points next to the vertex, left and right of the
        // first curve.
        const index_t left_below = node_at(grid, {1, 1}, 3, Point<2>{{1.9, 1.95}});
        const index_t right_below = node_at(grid, {1, 1}, 3, Point<2>{{1.95, 1.8}});
        const index_t right = node_at(grid, {2, 1}, 2, Point<2>{{2.1, 1.9}});
        const index_t left = node_at(grid, {1, 2}, 1, Point<2>{{1.9, 2.1}});
        const index_t left_above = node_at(grid, {2, 2}, 0, Point<2>{{2.05, 2.2}});
        const index_t right_above = node_at(grid, {2, 2}, 0, Point<2>{{2.1, 2.1}});
        EXPECT_NE(left_below, right_below);
        EXPECT_EQ(left_below, left);
        EXPECT_EQ(left_below, left_above);
        EXPECT_EQ(right_below, right);
        EXPECT_EQ(right_below, right_above);
    }
}

// The same with the first curve as the domain's boundary: the outside must
// not leak inside through the vertex.
TEST(CutSurfaceGrid, LaterCurveThroughACellOutsideKeepsTheDomainAtAGridVertex) {
    auto grid = unit_grid(6);
    const auto boundary =
        polyline({Point<2>{{1.5, 1}}, Point<2>{{2.5, 3}}, Point<2>{{4.5, 3.5}},
                  Point<2>{{4.5, 0.5}}},
                 true);
    grid.add_discontinuity(*boundary);
    // A fault from inside across the boundary, through the cells left of
    // the vertex (2, 2).
    grid.add_discontinuity(*polyline({Point<2>{{3.5, 1.5}}, Point<2>{{0.5, 2.9}}}));
    grid.inactivate_grid_outside_domain();
    grid.compute_grid_nodes_indexation();
    expect_consistent(grid, true);
    for (const Cell cell : {Cell{2, 1}, Cell{3, 1}, Cell{3, 2}})
        EXPECT_TRUE(grid.is_cell_active(cell)) << cell[0] << " " << cell[1];
    // Pieces inside next to the vertex stay in the solve; those outside leave.
    EXPECT_EQ(grid.cell_duplicate_index({2, 1}, Point<2>{{2.1, 1.9}}).size(), 1u);
    EXPECT_EQ(grid.cell_duplicate_index({1, 1}, Point<2>{{1.95, 1.8}}).size(), 1u);
    EXPECT_EQ(grid.cell_duplicate_index({2, 2}, Point<2>{{2.1, 2.1}}).size(), 1u);
    EXPECT_TRUE(grid.cell_duplicate_index({1, 1}, Point<2>{{1.9, 1.95}}).empty());
    EXPECT_TRUE(grid.cell_duplicate_index({2, 2}, Point<2>{{2.05, 2.2}}).empty());
    EXPECT_TRUE(grid.computation_node_from_grid_vertex_indices({2, 2}).has_value());
}

TEST(CutSurfaceGrid, WithoutDiscontinuitySolvesAsTheRegularGrid) {
    class Data : public DataConstraintsManager<2> {
    public:
        Data() {
            for (int i = 0; i <= 20; ++i) {
                for (const double y : {1.0, 2.5, 4.0}) {
                    points.push_back(Point<2>{{0.25 * i, y + 0.3 * std::sin(0.25 * i)}});
                    values.push_back(y);
                }
            }
        }
        index_t nb_data_points() const override { return points.size(); }
        const Point<2>& data_point_position(index_t p) const override {
            return points[p];
        }
        double data_point_value(index_t p) const override { return values[p]; }
        double data_point_weight(index_t) const override { return 1; }
        std::vector<Point<2>> points;
        std::vector<double> values;
    } data;
    const LightRegularGrid<2> base{Point<2>{{-0.5, -0.5}}, {12, 12}, {0.5, 0.5}};
    ComputationGrid<2> regular{base.clone()};
    FDMCurvatureMinimization<2>(regular, data).compute_scalar_function("field");
    CutSurfaceGrid cut{ComputationGrid<2>{base.clone()}};
    cut.compute_grid_nodes_indexation();
    CutGridFDMCurvatureMinimization<2>(cut, data).compute_scalar_function("field");
    const auto expected =
        regular.grid_vertex_attribute_manager().find_attribute<double>("field");
    const auto obtained =
        cut.grid_vertex_attribute_manager().find_attribute<double>("field");
    for (index_t v = 0; v < regular.nb_grid_vertices(); ++v) {
        EXPECT_NEAR(obtained->value(v), expected->value(v), 1e-8 * 4.0) << v;
    }
}

TEST(CutSurfaceGrid, DegenerateCurvesAreSettled) {
    struct Case {
        const char* name;
        std::vector<Point<2>> points;
        Cell cell;
        index_t nb_duplicates;
    };
    const Case cases[] = {
        {"ends inside a cell", {Point<2>{{0.2, 0.5}}, Point<2>{{1.5, 1.7}}}, {1, 1}, 1},
        {"crosses a cell", {Point<2>{{0.2, 0.5}}, Point<2>{{1.5, 1.7}}}, {0, 1}, 2},
        // The cells the curve only touches at a grid vertex take their part
        // in settling it, so the two pieces of the cell split along its
        // diagonal are reached from its neighbours: no extra duplicate.
        {"through grid vertices",
         {Point<2>{{0.5, 0.5}}, Point<2>{{2.5, 2.5}}},
         {1, 1},
         2},
        {"along a grid line", {Point<2>{{0.5, 1}}, Point<2>{{2.5, 1}}}, {1, 1}, 3},
        {"crossing a cut cell twice",
         {Point<2>{{1.2, 0.5}}, Point<2>{{1.5, 1.5}}, Point<2>{{1.8, 0.5}}},
         {1, 1},
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto grid = unit_grid(4);
        auto curve = EdgedCurve<2>::create();
        {
            auto builder = EdgedCurveBuilder<2>::create(*curve);
            for (const auto& point : test.points)
                builder->create_point(point);
            for (index_t v = 0; v + 1 < test.points.size(); ++v)
                builder->create_edge(v, v + 1);
        }
        grid.add_discontinuity(*curve);
        expect_consistent(grid, false);
        EXPECT_EQ(grid.nb_cell_duplicates(test.cell), test.nb_duplicates);
        for (index_t d = 0; d < grid.nb_cell_duplicates(test.cell); ++d) {
            for (local_index_t q = 0; q < 4; ++q) {
                EXPECT_NE(grid.value_node_in_cut_grid(test.cell, q, d),
                          CutSurfaceGrid::PENDING_NODE);
            }
        }
    }
}

TEST(CutSurfaceGrid, OutsideTheCurvesIsInactive) {
    auto grid = unit_grid(6);
    const auto boundary = polyline({Point<2>{{1.5, 1.5}}, Point<2>{{4.5, 1.5}},
                                    Point<2>{{4.5, 4.5}}, Point<2>{{1.5, 4.5}}},
                                   true);
    const auto island = polyline(
        {Point<2>{{3.2, 3.2}}, Point<2>{{3.8, 3.2}}, Point<2>{{3.5, 3.8}}}, true);
    // A closed curve outside the boundary: every piece of its cell is outside.
    const auto outside = polyline(
        {Point<2>{{0.2, 5.2}}, Point<2>{{0.8, 5.2}}, Point<2>{{0.5, 5.8}}}, true);
    grid.add_discontinuity(*boundary);
    grid.add_discontinuity(*island);
    grid.add_discontinuity(*outside);
    EXPECT_TRUE(grid.is_cell_cut({0, 5}));
    grid.inactivate_grid_outside_domain();
    grid.compute_grid_nodes_indexation();
    expect_consistent(grid, true);

    EXPECT_FALSE(grid.is_cell_active({0, 0}));
    EXPECT_FALSE(grid.is_cell_active({5, 2}));
    EXPECT_FALSE(grid.is_cell_cut({0, 5}));
    EXPECT_FALSE(grid.is_cell_active({0, 5}));
    EXPECT_TRUE(grid.cell_duplicate_index({0, 5}, Point<2>{{0.5, 5.5}}).empty());
    EXPECT_TRUE(grid.is_cell_active({2, 2}));
    EXPECT_FALSE(grid.computation_node_from_grid_vertex_indices({1, 1}).has_value());
    EXPECT_FALSE(grid.value_node_from_grid_vertex_indices({0, 3}).has_value());
    EXPECT_TRUE(grid.computation_node_from_grid_vertex_indices({2, 2}).has_value());

    const Cell corner_cell{1, 1};
    EXPECT_TRUE(grid.cell_duplicate_index(corner_cell, Point<2>{{1.2, 1.2}}).empty());
    ASSERT_EQ(grid.cell_duplicate_index(corner_cell, Point<2>{{1.8, 1.8}}).size(), 1u);
    const Cell island_cell{3, 3};
    EXPECT_TRUE(grid.cell_duplicate_index(island_cell, Point<2>{{3.5, 3.4}}).empty());
    EXPECT_EQ(grid.cell_duplicate_index(island_cell, Point<2>{{3.1, 3.9}}).size(), 1u);

    // A move keeps every cut cell answering through the new grid.
    CutSurfaceGrid moved(std::move(grid));
    EXPECT_TRUE(moved.is_cell_cut(island_cell));
    EXPECT_EQ(moved.cell_duplicate_index(island_cell, Point<2>{{3.1, 3.9}}).size(), 1u);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
