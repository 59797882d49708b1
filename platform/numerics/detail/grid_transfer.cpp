/*
 * Moves vectors between a fine and a coarse grid layout, in 2D and 3D, one row along axis 0 at a
 * time. The relation is separable by axis. restrict_to_coarse lists the three fine nodes a coarse
 * node gathers, with weights 0.5, 1 and 0.5; interpolate_from_coarse lists the one or two coarse
 * nodes a fine node reads. Weights on axes 1 and 2 are multiplied to pick whole rows, and axis 0
 * is applied inside each row. restrict_residual overwrites every coarse grid node; prolongate_add
 * adds only at fine entries where the mask is nonzero.
 */
#include "platform/numerics/detail/grid_transfer.h"

namespace lithra::detail {
namespace {

// Fine nodes that a coarse node gathers from along one axis, with weights.
struct AxisRestriction {
    // Slots that are not used carry weight 0.
    std::array<std::ptrdiff_t, 3> nodes{};
    std::array<double, 3> weights{};
};

// On a coarsened axis, coarse node c gathers fine nodes 2c−1, 2c and 2c+1, the transpose of the
// interpolation: c = 2 gathers 3, 4 and 5. At either end these indices reach into the ghost
// layers, which hold zeros.
AxisRestriction restrict_to_coarse(std::ptrdiff_t coarse_node, bool coarsened) {
    if (!coarsened)
        return {{coarse_node, coarse_node, coarse_node}, {1, 0, 0}};
    return {{2 * coarse_node - 1, 2 * coarse_node, 2 * coarse_node + 1}, {0.5, 1, 0.5}};
}

}  // namespace

// Fine node 4 reads coarse node 2 with weight 1. Fine node 5 reads coarse nodes 2 and 3 with
// weight 0.5 each.
AxisInterpolation interpolate_from_coarse(std::ptrdiff_t fine_node, bool coarsened) {
    if (!coarsened)
        return {{fine_node, fine_node}, {1, 0}};
    if (fine_node % 2 == 0)
        return {{fine_node / 2, fine_node / 2}, {1, 0}};
    return {{(fine_node - 1) / 2, (fine_node + 1) / 2}, {0.5, 0.5}};
}

template <index_t D>
GridTransfer<D>::GridTransfer(const GridLayout<D>& fine, const GridLayout<D>& coarse,
                              const std::array<bool, D>& coarsened,
                              const NumericVector& fine_mask)
    : fine_(fine), coarse_(coarse), coarsened_(coarsened), fine_mask_(fine_mask) {}

template <index_t D>
void GridTransfer<D>::restrict_residual(const double* fine, double* coarse,
                                        ParallelRunner& runner) const {
    const index_t nb_rows = coarse_.nb_rows();
    const index_t row_length = coarse_.nb_nodes[0];
    runner.run(
        nb_rows,
        [&](index_t begin, index_t end, index_t) {
            for (index_t row = begin; row < end; ++row) {
                const auto node = coarse_.row_node(row);
                // The fine rows this coarse row gathers from, with their weights.
                std::array<std::ptrdiff_t, 9> fine_rows{};
                std::array<double, 9> row_weights{};
                index_t nb_fine_rows = 0;
                const AxisRestriction along1 = restrict_to_coarse(node[1], coarsened_[1]);
                for (index_t i1 = 0; i1 < 3; ++i1) {
                    if (along1.weights[i1] == 0)
                        continue;
                    if constexpr (D == 2) {
                        // The entry of node 0 on this fine row. Axis 0 has stride 1, so line[k] is
                        // fine node k of the row.
                        fine_rows[nb_fine_rows] = fine_.entry(
                            std::array<std::ptrdiff_t, 2>{{0, along1.nodes[i1]}});
                        row_weights[nb_fine_rows++] = along1.weights[i1];
                    } else {
                        const AxisRestriction along2 =
                            restrict_to_coarse(node[2], coarsened_[2]);
                        for (index_t i2 = 0; i2 < 3; ++i2) {
                            if (along2.weights[i2] == 0)
                                continue;
                            fine_rows[nb_fine_rows] =
                                fine_.entry(std::array<std::ptrdiff_t, 3>{
                                    {0, along1.nodes[i1], along2.nodes[i2]}});
                            row_weights[nb_fine_rows++] =
                                along1.weights[i1] * along2.weights[i2];
                        }
                    }
                }
                const std::ptrdiff_t start = coarse_.row_start(row);
                for (index_t i = 0; i < row_length; ++i) {
                    const AxisRestriction along0 = restrict_to_coarse(i, coarsened_[0]);
                    double sum = 0;
                    for (index_t r = 0; r < nb_fine_rows; ++r) {
                        const double* line = fine + fine_rows[r];
                        sum +=
                            row_weights[r] * (along0.weights[0] * line[along0.nodes[0]] +
                                              along0.weights[1] * line[along0.nodes[1]] +
                                              along0.weights[2] * line[along0.nodes[2]]);
                    }
                    // Each coarse grid node is written, not added to, so coarse needs no zeroing
                    // beforehand. Ghost entries are never touched.
                    coarse[start + i] = sum;
                }
            }
        },
        std::max<index_t>(1, 4096 / row_length));
}

template <index_t D>
void GridTransfer<D>::prolongate_add(const double* coarse, double* fine,
                                     ParallelRunner& runner) const {
    const index_t nb_rows = fine_.nb_rows();
    const index_t row_length = fine_.nb_nodes[0];
    // The axis-0 interpolation is the same for every row, so it is computed once per call.
    std::vector<AxisInterpolation> along0(row_length);
    for (index_t i = 0; i < row_length; ++i)
        along0[i] = interpolate_from_coarse(i, coarsened_[0]);
    runner.run(
        nb_rows,
        [&](index_t begin, index_t end, index_t) {
            for (index_t row = begin; row < end; ++row) {
                const auto node = fine_.row_node(row);
                // Up to 2×2 coarse rows in 3D.
                std::array<std::ptrdiff_t, 4> coarse_rows{};
                std::array<double, 4> row_weights{};
                index_t nb_coarse_rows = 0;
                const AxisInterpolation along1 =
                    interpolate_from_coarse(node[1], coarsened_[1]);
                for (index_t i1 = 0; i1 < 2; ++i1) {
                    if (along1.weights[i1] == 0)
                        continue;
                    if constexpr (D == 2) {
                        coarse_rows[nb_coarse_rows] = coarse_.entry(
                            std::array<std::ptrdiff_t, 2>{{0, along1.nodes[i1]}});
                        row_weights[nb_coarse_rows++] = along1.weights[i1];
                    } else {
                        const AxisInterpolation along2 =
                            interpolate_from_coarse(node[2], coarsened_[2]);
                        for (index_t i2 = 0; i2 < 2; ++i2) {
                            if (along2.weights[i2] == 0)
                                continue;
                            coarse_rows[nb_coarse_rows] =
                                coarse_.entry(std::array<std::ptrdiff_t, 3>{
                                    {0, along1.nodes[i1], along2.nodes[i2]}});
                            row_weights[nb_coarse_rows++] =
                                along1.weights[i1] * along2.weights[i2];
                        }
                    }
                }
                const std::ptrdiff_t start = fine_.row_start(row);
                for (index_t i = 0; i < row_length; ++i) {
                    // Entries with zero mask are skipped, which keeps ghosts and non-unknowns at
                    // zero.
                    if (fine_mask_[start + i] == 0)
                        continue;
                    const AxisInterpolation& a0 = along0[i];
                    double sum = 0;
                    for (index_t r = 0; r < nb_coarse_rows; ++r) {
                        const double* line = coarse + coarse_rows[r];
                        sum += row_weights[r] * (a0.weights[0] * line[a0.nodes[0]] +
                                                 a0.weights[1] * line[a0.nodes[1]]);
                    }
                    fine[start + i] += sum;
                }
            }
        },
        std::max<index_t>(1, 4096 / row_length));
}

// The template is defined in this file, so both dimensions are instantiated explicitly.
template class GridTransfer<2>;
template class GridTransfer<3>;

}  // namespace lithra::detail
