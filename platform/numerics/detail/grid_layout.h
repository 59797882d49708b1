// grid_layout.h: where the nodes of a regular grid sit in the arrays of the
// curvature solver: node by node, axis 0 fastest, inside two ghost layers.
//
//   GridLayout<3> layout({{10, 10, 4}});        // cells per axis
//   std::vector<double> x(layout.nb_entries, 0.0);
//   x[layout.entry({{0, 0, 0}})] = 1.0;         // first node of the grid
//
// The ghost layers (always zero in every vector) let the stencil kernels read
// two nodes beyond the grid on every side without a branch.
#pragma once

#include <array>
#include <cstddef>

#include "platform/basic/common.h"

namespace lithra::detail {

template <index_t D>
struct GridLayout {
    static constexpr index_t nb_ghosts = 2;

    GridLayout() = default;
    explicit GridLayout(const std::array<index_t, D>& nb_cells) {
        std::ptrdiff_t stride = 1;
        nb_entries = 1;
        nb_grid_nodes = 1;
        for (index_t a = 0; a < D; ++a) {
            nb_nodes[a] = nb_cells[a] + 1;
            strides[a] = stride;
            stride *= nb_nodes[a] + 2 * nb_ghosts;
            nb_entries *= nb_nodes[a] + 2 * nb_ghosts;
            nb_grid_nodes *= nb_nodes[a];
        }
    }

    // entry of the node with these indices; indices from -2 to nb_nodes + 1
    // address ghosts.
    std::ptrdiff_t entry(const std::array<std::ptrdiff_t, D>& node) const {
        std::ptrdiff_t result = 0;
        for (index_t a = 0; a < D; ++a)
            result += (node[a] + nb_ghosts) * strides[a];
        return result;
    }
    std::ptrdiff_t entry(const std::array<index_t, D>& node) const {
        std::array<std::ptrdiff_t, D> signed_node;
        for (index_t a = 0; a < D; ++a)
            signed_node[a] = node[a];
        return entry(signed_node);
    }

    // A row is the line of nodes along axis 0 at given indices on the other
    // axes; rows are numbered axis 1 fastest.
    index_t nb_rows() const {
        index_t result = 1;
        for (index_t a = 1; a < D; ++a)
            result *= nb_nodes[a];
        return result;
    }
    std::array<index_t, D> row_node(index_t row) const {
        std::array<index_t, D> node{};
        for (index_t a = 1; a < D; ++a) {
            node[a] = row % nb_nodes[a];
            row /= nb_nodes[a];
        }
        return node;
    }
    std::ptrdiff_t row_start(index_t row) const { return entry(row_node(row)); }

    // grid_node_entry maps the linear index of a grid node (axis 0 fastest, no
    // ghosts) to its entry.
    std::ptrdiff_t grid_node_entry(std::size_t node) const {
        std::array<std::ptrdiff_t, D> indices;
        for (index_t a = 0; a < D; ++a) {
            indices[a] = static_cast<std::ptrdiff_t>(node % nb_nodes[a]);
            node /= nb_nodes[a];
        }
        return entry(indices);
    }

    std::array<index_t, D> nb_nodes{};
    std::array<std::ptrdiff_t, D> strides{};
    std::size_t nb_entries = 0;
    std::size_t nb_grid_nodes = 0;
};

}  // namespace lithra::detail
