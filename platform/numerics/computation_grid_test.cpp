#include <gtest/gtest.h>

#include "platform/numerics/cut_grid.h"

namespace lithra {
namespace {

// A 3 x 2 cell grid; its vertices are (0..3) x (0..2).
ComputationGrid<2> small_grid() {
    return ComputationGrid<2>{LightRegularGrid<2>{Point<2>{{0, 0}}, {3, 2}, {1.0, 1.0}}};
}

TEST(ComputationGrid, VerticesKeepTheirComputationNodeWhileEveryCellAroundIsActive) {
    // Only the interior vertices (1, 1) and (2, 1) start with a computation node.
    auto grid = small_grid();
    EXPECT_EQ(grid.nb_computation_nodes(), 2u);
    EXPECT_FALSE(grid.computation_node_from_grid_vertex_indices({0, 1}).has_value());
    EXPECT_EQ(grid.computation_node_from_grid_vertex_indices({2, 1}), 1u);

    const std::array<index_t, 2> inactive[] = {{2, 0}, {2, 1}, {2, 1}};
    grid.set_inactive_cells(inactive);
    EXPECT_FALSE(grid.is_cell_active({2, 0}));
    EXPECT_TRUE(grid.is_cell_active({1, 1}));
    EXPECT_EQ(grid.nb_active_cells(), 4u);
    // (2, 1) touches an inactive cell.
    EXPECT_FALSE(grid.computation_node_from_grid_vertex_indices({2, 1}).has_value());
    EXPECT_EQ(grid.computation_node_from_grid_vertex_indices({1, 1}), 0u);
    EXPECT_EQ(grid.nb_computation_nodes(), 1u);

    grid.remove_computation_node({1, 1});
    grid.remove_computation_node({1, 1});
    EXPECT_EQ(grid.nb_computation_nodes(), 0u);
    // Value nodes are untouched until asked.
    EXPECT_EQ(grid.nb_grid_value_nodes(), 12u);
    EXPECT_EQ(grid.value_node_from_grid_vertex_indices({3, 2}), 11u);
}

class TestCutGrid : public CutGrid<2> {
public:
    explicit TestCutGrid(ComputationGrid<2>&& grid) : CutGrid<2>(std::move(grid)) {}
    using CutGrid<2>::remove_all_value_nodes_but_computation_nodes;
};

TEST(CutGrid, DefaultsDescribeAnUncutGridAndAdditionalNodesFollowTheGridOnes) {
    auto base = small_grid();
    const std::array<index_t, 2> inactive[] = {{2, 0}, {2, 1}};
    base.set_inactive_cells(inactive);
    TestCutGrid grid(std::move(base));
    const auto kept = grid.value_node_from_grid_vertex_indices({1, 1});
    grid.remove_all_value_nodes_but_computation_nodes();
    EXPECT_FALSE(grid.value_node_from_grid_vertex_indices({2, 1}).has_value());
    // Value node numbers survive removals: they are the grid vertices' numbers.
    EXPECT_EQ(grid.value_node_from_grid_vertex_indices({1, 1}), kept);
    EXPECT_EQ(grid.nb_grid_value_nodes(), 12u);

    grid.set_nb_additional_value_nodes(2);
    ASSERT_EQ(grid.nb_value_nodes(), 14u);
    grid.set_node_value(13, 4.5);
    EXPECT_EQ(grid.get_node_value(13), 4.5);
    EXPECT_EQ(grid.get_node_value(3), 0.0);
    EXPECT_THROW(grid.set_node_value(14, 1.0), QuarzelException);
    // Additional nodes are added to those already there, values kept.
    grid.set_nb_additional_value_nodes(1);
    ASSERT_EQ(grid.nb_value_nodes(), 15u);
    EXPECT_EQ(grid.get_node_value(13), 4.5);
    EXPECT_EQ(grid.get_node_value(14), 0.0);
    grid.set_nb_additional_value_nodes(0);
    EXPECT_EQ(grid.nb_value_nodes(), 15u);

    EXPECT_TRUE(grid.is_cell_duplicate_active({1, 1}, 0));
    EXPECT_EQ(grid.cell_duplicate_index({1, 1}, Point<2>{{1.5, 1.5}}).size(), 1u);
    EXPECT_EQ(grid.cell_duplicate_index({1, 1}, local_index_t{3}), 0u);
    // Corner 0 of cell (1, 1) is vertex (1, 1); corner 1, vertex (2, 1), has none.
    EXPECT_EQ(grid.value_node_in_cut_grid({1, 1}, 0, 0), 5u);
    EXPECT_FALSE(grid.value_node_in_cut_grid({1, 1}, 1, 0).has_value());
}

}  // namespace
}  // namespace lithra
