#include "platform/numerics/detail/cut_coarsening.h"

#include <gtest/gtest.h>

namespace lithra::detail {
namespace {

// cut_grid builds a cut problem on a grid of nb_cells with one value node per
// vertex and one element per listed cell; nodes at the vertices of
// `split_vertices` are doubled, the second one going to the elements of cells
// at or right of split_column.
CutCurvatureProblem cut_grid(const std::array<index_t, 2>& nb_cells,
                             const std::vector<std::array<index_t, 2>>& cells,
                             const std::vector<index_t>& split_vertices = {},
                             index_t split_column = 0) {
    CutCurvatureProblem problem;
    problem.nb_cells = nb_cells;
    problem.cell_lengths = {{1.0, 1.0}};
    const index_t row = nb_cells[0] + 1;
    const index_t nb_vertices = row * (nb_cells[1] + 1);
    for (index_t v = 0; v < nb_vertices; ++v)
        problem.value_node_vertices.push_back(v);
    std::vector<index_t> second(nb_vertices, NO_ID);
    for (const index_t v : split_vertices) {
        second[v] = static_cast<index_t>(problem.value_node_vertices.size());
        problem.value_node_vertices.push_back(v);
    }
    for (const auto& cell : cells) {
        CutElement element{cell, {}};
        for (index_t q = 0; q < 4; ++q) {
            const index_t v = (cell[0] + (q & 1)) + row * (cell[1] + (q >> 1));
            element.value_nodes[q] =
                cell[0] >= split_column && second[v] != NO_ID ? second[v] : v;
        }
        problem.elements.push_back(element);
    }
    return problem;
}

// A coarse cell holding a single fine cell, away from the coarse corners it
// shares with a full neighbour, stands for fine nodes off those corners; it
// must still share the coarse nodes of the side across which its fine cell is
// coupled, and weigh the quarter of its cell. Across a cut it must not.
TEST(CutCoarsening, PartialCoarseCellsStayTiedToTheirNeighbours) {
    // 4 x 2 fine cells: the left coarse cell is full, the right one holds
    // only its top-left child (2, 1).
    const std::vector<std::array<index_t, 2>> cells{
        {{0, 0}}, {{1, 0}}, {{0, 1}}, {{1, 1}}, {{2, 1}}};
    const struct {
        std::vector<index_t> split_vertices;
        bool tied;
    } cases[] = {{{}, true}, {{2 + 5 * 1, 2 + 5 * 2}, false}};
    for (const auto& c : cases) {
        const CutCurvatureProblem fine = cut_grid({{4, 2}}, cells, c.split_vertices, 2);
        const CutCoarsening coarsening = coarsen_cut_problem(fine, {{true, true}});
        const auto& coarse = coarsening.coarse;
        ASSERT_EQ(coarse.elements.size(), 2u);
        const CutElement& left = coarse.elements[coarsening.coarse_elements[0]];
        const CutElement& right = coarse.elements[coarsening.coarse_elements[4]];
        EXPECT_EQ(left.value_nodes[1] == right.value_nodes[0], c.tied);
        EXPECT_EQ(left.value_nodes[3] == right.value_nodes[2], c.tied);
        EXPECT_DOUBLE_EQ(coarsening.element_weights[coarsening.coarse_elements[0]], 1.0);
        EXPECT_DOUBLE_EQ(coarsening.element_weights[coarsening.coarse_elements[4]], 0.25);
    }
}

}  // namespace
}  // namespace lithra::detail
