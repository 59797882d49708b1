/*
 * Builds and applies, without assembling it, the sparse matrix of the weighted-grid curvature
 * energy plus data terms. The constructor turns cell weights into per-node coefficient arrays:
 * exact float counts times a unit when every weight is 0 or 1, otherwise summed weighted values
 * with units reset to 1. It then gathers the samples into one dense corner matrix per cell,
 * grouped by layer of the last axis, and finally derives the smoother scaling from both. apply
 * runs the row kernels over node rows, overwriting y, and then adds the data matrices in two
 * parity passes. for_each_entry visits the same terms as explicit entries.
 */
#include "platform/numerics/detail/grid_curvature_operator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lithra::detail {
namespace {

// PLANE_AXES[p]: the two axes of mixed-difference plane p, then the third axis.
constexpr std::array<std::array<index_t, 3>, 3> PLANE_AXES{
    {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}};

inline double square(double value) {
    return value * value;
}

// Contribution to (A x)_k of the second differences along the axis of stride s
// whose weights are unit * w: the three terms through k.
template <typename T>
inline double second_difference_rows(const double* __restrict x, const T* __restrict w,
                                     double unit, std::ptrdiff_t k, std::ptrdiff_t s) {
    // Row k of A sums, over the three second differences that touch k (centred at k - s, k and k +
    // s), the weight of that difference times its value times k's coefficient in it: +1, -2 and
    // +1. That is why the result is before - 2 centre + after. It reads x two strides and w one
    // stride from k, so those entries must exist in the arrays. With x constant, every difference
    // and the result are 0.
    const double before = double(w[k - s]) * (x[k - 2 * s] - 2 * x[k - s] + x[k]);
    const double centre = double(w[k]) * (x[k - s] - 2 * x[k] + x[k + s]);
    const double after = double(w[k + s]) * (x[k] - 2 * x[k + s] + x[k + 2 * s]);
    return unit * (before - 2 * centre + after);
}

// Contribution to (A x)_k of the mixed differences of the four faces of a
// plane (strides sa, sb) that have k as a corner; unit * w is indexed by the
// face's lowest corner.
template <typename T>
inline double mixed_difference_faces(const double* __restrict x, const T* __restrict w,
                                     double unit, std::ptrdiff_t k, std::ptrdiff_t sa,
                                     std::ptrdiff_t sb) {
    // face(q) is the weighted mixed difference of the face whose lowest corner is q. Node k is
    // corner 0 of face k (+1), the sa corner of face k - sa (-1), the sb corner of face k - sb
    // (-1) and the far corner of face k - sa - sb (+1), which gives the signs below.
    const auto face = [&](std::ptrdiff_t q) {
        return double(w[q]) * (x[q] - x[q + sa] - x[q + sb] + x[q + sa + sb]);
    };
    return unit * (face(k) - face(k - sa) - face(k - sb) + face(k - sa - sb));
}

// Coefficient arrays of one row kernel: second differences per axis, mixed
// differences per plane, ridge, each scaled by its unit.
template <typename T, index_t D>
struct RowCoefficients {
    // One slot per coefficient array, in the same order as the operator's arrays: 4 in 2D (two
    // axes, one plane, ridge) and 7 in 3D (three axes, three planes, ridge).
    std::array<const T*, D + D*(D - 1) / 2 + 1> arrays;
    std::array<double, D + D*(D - 1) / 2 + 1> units;
};

// The row kernels, for weights stored as doubles or as byte counts, each
// compiled twice (AVX2 and baseline) and picked at load time. Their pointer
// parameters are restrict-qualified in the kernel itself: otherwise the
// vectoriser gives up on the dozens of possible overlaps.
#define LITHRA_ROW_KERNELS(T, suffix)                                                    \
    __attribute__((noinline, target_clones("avx2", "default"))) void row_2d_##suffix(    \
        const double* __restrict x, double* __restrict y, const T* __restrict second0,   \
        const T* __restrict second1, const T* __restrict mixed,                          \
        const T* __restrict ridge, double u0, double u1, double u2, double u3,           \
        std::ptrdiff_t s1, std::ptrdiff_t begin, std::ptrdiff_t end) {                   \
        for (std::ptrdiff_t k = begin; k < end; ++k) {                                   \
            y[k] = u3 * double(ridge[k]) * x[k] +                                        \
                   second_difference_rows(x, second0, u0, k, 1) +                        \
                   second_difference_rows(x, second1, u1, k, s1) +                       \
                   mixed_difference_faces(x, mixed, u2, k, 1, s1);                       \
        }                                                                                \
    }                                                                                    \
    __attribute__((noinline, target_clones("avx2", "default"))) void row_3d_##suffix(    \
        const double* __restrict x, double* __restrict y, const T* __restrict second0,   \
        const T* __restrict second1, const T* __restrict second2,                        \
        const T* __restrict mixed01, const T* __restrict mixed02,                        \
        const T* __restrict mixed12, const T* __restrict ridge, double u0, double u1,    \
        double u2, double u3, double u4, double u5, double u6, std::ptrdiff_t s1,        \
        std::ptrdiff_t s2, std::ptrdiff_t begin, std::ptrdiff_t end) {                   \
        for (std::ptrdiff_t k = begin; k < end; ++k) {                                   \
            y[k] = u6 * double(ridge[k]) * x[k] +                                        \
                   second_difference_rows(x, second0, u0, k, 1) +                        \
                   second_difference_rows(x, second1, u1, k, s1) +                       \
                   second_difference_rows(x, second2, u2, k, s2) +                       \
                   mixed_difference_faces(x, mixed01, u3, k, 1, s1) +                    \
                   mixed_difference_faces(x, mixed02, u4, k, 1, s2) +                    \
                   mixed_difference_faces(x, mixed12, u5, k, s1, s2);                    \
        }                                                                                \
    }                                                                                    \
    inline void row_kernel(const double* x, double* y, const RowCoefficients<T, 2>& c,   \
                           std::ptrdiff_t s1, std::ptrdiff_t, std::ptrdiff_t begin,      \
                           std::ptrdiff_t end) {                                         \
        const auto& a = c.arrays;                                                        \
        const auto& u = c.units;                                                         \
        row_2d_##suffix(x, y, a[0], a[1], a[2], a[3], u[0], u[1], u[2], u[3], s1, begin, \
                        end);                                                            \
    }                                                                                    \
    inline void row_kernel(const double* x, double* y, const RowCoefficients<T, 3>& c,   \
                           std::ptrdiff_t s1, std::ptrdiff_t s2, std::ptrdiff_t begin,   \
                           std::ptrdiff_t end) {                                         \
        const auto& a = c.arrays;                                                        \
        const auto& u = c.units;                                                         \
        row_3d_##suffix(x, y, a[0], a[1], a[2], a[3], a[4], a[5], a[6], u[0], u[1],      \
                        u[2], u[3], u[4], u[5], u[6], s1, s2, begin, end);               \
    }
// The double kernels read values_ (coarse weights) and the float kernels read counts_ (exact small
// counts); apply picks one by counted_.
LITHRA_ROW_KERNELS(double, values)
LITHRA_ROW_KERNELS(float, counts)
#undef LITHRA_ROW_KERNELS

template <index_t D>
void next_index(std::array<index_t, D>& index, const std::array<index_t, D>& extent) {
    // Advances a multi-index like an odometer, axis 0 fastest, matching the linear cell order of
    // cell_weights. After the last index it wraps back to all zeros.
    for (index_t a = 0; a < D; ++a) {
        if (++index[a] < extent[a])
            return;
        index[a] = 0;
    }
}

}  // namespace

template <index_t D>
GridCurvatureOperator<D>::GridCurvatureOperator(const GridShape<D>& shape,
                                                absl::Span<const double> cell_weights,
                                                absl::Span<const CellSample<D>> samples,
                                                const CurvatureFactors& factors)
    : shape_(shape), layout_(shape.nb_cells) {
    const std::size_t nb_entries = layout_.nb_entries;
    // Corner q's entry offset from the cell's lowest corner is the sum of the strides of the axes
    // whose bit is set in q; in 2D, for example, q = 3 gives strides[0] + strides[1].
    for (index_t q = 0; q < nb_corners; ++q) {
        for (index_t a = 0; a < D; ++a) {
            if ((q >> a) & 1u)
                corner_offsets_[q] += layout_.strides[a];
        }
    }
    double volume = 1;
    std::size_t nb_cells = 1;
    // cell_strides indexes the linear cell numbering, not the node layout; below, c +
    // cell_strides[a] is the cell after c along a.
    std::array<std::size_t, D> cell_strides;
    for (index_t a = 0; a < D; ++a) {
        volume *= shape.cell_lengths[a];
        cell_strides[a] = nb_cells;
        nb_cells *= shape.nb_cells[a];
    }
    for (index_t a = 0; a < D; ++a) {
        // Second-difference unit per node row: V / 2^(D-1) / h_a^4, since nb_corners / 2 =
        // 2^(D-1). In 2D with unit cells it is smoothing * second_scales[a] / 2.
        units_[a] = factors.smoothing * factors.second_scales[a] * volume / (nb_corners / 2) /
                    square(square(shape.cell_lengths[a]));
    }
    for (index_t p = 0; p < nb_planes; ++p) {
        const double lengths = D == 2 ? shape.cell_lengths[0] * shape.cell_lengths[1]
                                      : shape.cell_lengths[PLANE_AXES[p][0]] *
                                            shape.cell_lengths[PLANE_AXES[p][1]];
        // In 2D the cell is the one face of its plane and carries both mixed
        // entries of the Hessian; in 3D each of the two faces carries half.
        units_[D + p] = factors.smoothing * factors.mixed_scales[p] * (D == 2 ? 2 : 1) *
                        volume / square(lengths);
    }
    // Each active cell adds V / 2^D to each of its corners, so the summed ridge at a node is the
    // weighted volume m_k around it.
    units_[RIDGE] = factors.ridge * volume / nb_corners;

    // Counting is used when every weight is 0 or 1, and also for empty weights, because all_of
    // over an empty range is true.
    counted_ = std::all_of(cell_weights.begin(), cell_weights.end(),
                           [](double w) { return w == 0 || w == 1; });
    // Only one storage kind is filled; the other stays empty for the operator's lifetime.
    for (index_t i = 0; i < nb_arrays; ++i) {
        if (counted_) {
            counts_[i].assign(nb_entries, 0);
        } else {
            values_[i].assign(nb_entries, 0.0);
        }
    }
    // add puts `weight` units into entry k of array i (weights are 1 when
    // counted).
    const auto add = [&](index_t i, std::ptrdiff_t k, double weight) {
        // When counting, weight is ignored: active cells and active pairs then always weigh
        // exactly 1. Otherwise the unit is folded into the stored value here, before units_ is
        // reset below.
        if (counted_) {
            ++counts_[i][k];
        } else {
            values_[i][k] += units_[i] * weight;
        }
    };
    const auto weight = [&](std::size_t cell) {
        return cell_weights.empty() ? 1.0 : cell_weights[cell];
    };

    std::array<index_t, D> cell{};
    for (std::size_t c = 0; c < nb_cells; ++c, next_index<D>(cell, shape.nb_cells)) {
        const double cell_weight = weight(c);
        // Inactive cells add no ridge, mixed or pair terms. A node is only an unknown if it is a
        // corner of some active cell.
        if (cell_weight <= 0)
            continue;
        const std::ptrdiff_t low = layout_.entry(cell);
        for (index_t q = 0; q < nb_corners; ++q)
            add(RIDGE, low + corner_offsets_[q], cell_weight);
        // In 2D the cell is the one face of its plane, lowest corner low. In 3D each plane has two
        // parallel faces on the cell, one at low and the other one stride along the plane's third
        // axis.
        if constexpr (D == 2) {
            add(D, low, cell_weight);
        } else {
            for (index_t p = 0; p < nb_planes; ++p) {
                add(D + p, low, cell_weight);
                add(D + p, low + layout_.strides[PLANE_AXES[p][2]], cell_weight);
            }
        }
        for (index_t a = 0; a < D; ++a) {
            // Each pair is formed once, from its lower cell. The last cell along a, or an inactive
            // neighbour, forms none.
            if (cell[a] + 1 >= shape.nb_cells[a])
                continue;
            const double next_weight = weight(c + cell_strides[a]);
            if (next_weight <= 0)
                continue;
            // face is the lowest corner of the shared face. Corners q with bit a clear span that
            // face, and the 2^(D-1) second differences are centred on them. Pair weights are the
            // mean: cells of 1 and 0.5 give 0.75.
            const std::ptrdiff_t face = low + layout_.strides[a];
            for (index_t q = 0; q < nb_corners; ++q) {
                if (((q >> a) & 1u) == 0) {
                    add(a, face + corner_offsets_[q], 0.5 * (cell_weight + next_weight));
                }
            }
        }
    }
    // Values already hold unit times weight, so the units become 1 for coefficient() and the
    // kernels. This must follow the loop, because add reads units_.
    if (!counted_)
        units_.fill(1.0);
    // The scaling sums the data matrices, so the samples must be added first.
    add_data_samples(samples);
    compute_smoother_scaling();
}

template <index_t D>
double GridCurvatureOperator<D>::coefficient(index_t array, std::ptrdiff_t k) const {
    return counted_ ? units_[array] * counts_[array][k] : values_[array][k];
}

template <index_t D>
void GridCurvatureOperator<D>::add_data_samples(absl::Span<const CellSample<D>> samples) {
    // Sorting sample indices by the entry of their cell's lowest corner makes the samples of one
    // cell consecutive. Each cell then gets exactly one matrix block.
    std::vector<std::ptrdiff_t> entries(samples.size());
    for (std::size_t s = 0; s < samples.size(); ++s)
        entries[s] = layout_.entry(samples[s].cell);
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t i, std::size_t j) { return entries[i] < entries[j]; });
    constexpr index_t matrix_size = nb_corners * nb_corners;
    std::size_t nb_data_cells = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Counts distinct cells so the reserves below fit exactly.
        nb_data_cells += i == 0 || entries[order[i]] != entries[order[i - 1]];
    }
    data_cell_entries_.reserve(nb_data_cells);
    data_matrices_.reserve(nb_data_cells * matrix_size);
    for (const std::size_t s : order) {
        if (data_cell_entries_.empty() || data_cell_entries_.back() != entries[s]) {
            data_cell_entries_.push_back(entries[s]);
            data_matrices_.resize(data_matrices_.size() + matrix_size, 0.0);
        }
        double* matrix = data_matrices_.data() + data_matrices_.size() - matrix_size;
        const auto phi =
            sample_row<D>(samples[s].local, samples[s].derivative, shape_.cell_lengths);
        for (index_t q = 0; q < nb_corners; ++q) {
            for (index_t r = 0; r < nb_corners; ++r) {
                // Adds w phi phi^T. For example, a value sample at the centre of a 2D cell has phi
                // = 0.25 for each corner and adds w / 16 to all 16 entries.
                matrix[q * nb_corners + r] += samples[s].weight * phi[q] * phi[r];
            }
        }
    }
    // Entries are sorted, so the cells of one top-axis layer are contiguous.
    data_layer_starts_.assign(layout_.nb_nodes[D - 1] + 1, 0);
    const std::ptrdiff_t layer_stride = layout_.strides[D - 1];
    for (const std::ptrdiff_t entry : data_cell_entries_) {
        // Layer is the last-axis index of the cell's lowest corner, with ghost layers removed.
        // Counting into slot layer + 1 and taking a prefix sum gives the starts: counts 2, 0 and 1
        // become starts 0, 2, 2 and 3.
        const std::ptrdiff_t layer = entry / layer_stride - GridLayout<D>::nb_ghosts;
        ++data_layer_starts_[layer + 1];
    }
    std::partial_sum(data_layer_starts_.begin(), data_layer_starts_.end(),
                     data_layer_starts_.begin());
}

template <index_t D>
void GridCurvatureOperator<D>::compute_smoother_scaling() {
    // Row by row, the sum over the terms c g g^T through the node of
    // c |g_k| ||g||_1, then its inverse.
    NumericVector& sums = smoother_scaling_;
    // For a second difference g = (1, -2, 1), so ||g||_1 = 4 and |g_k| is 1 at the ends and 2 at
    // the centre: 4 (c(k-s) + 2 c(k) + c(k+s)). For a mixed face ||g||_1 = 4 and |g_k| = 1 on each
    // of the four faces at k. The ridge gives g = e_k.
    sums.assign(layout_.nb_entries, 0.0);
    const index_t nb_rows = layout_.nb_rows();
    for (index_t row = 0; row < nb_rows; ++row) {
        const std::ptrdiff_t begin = layout_.row_start(row);
        for (std::ptrdiff_t k = begin; k < begin + layout_.nb_nodes[0]; ++k) {
            double sum = coefficient(RIDGE, k);
            for (index_t a = 0; a < D; ++a) {
                const std::ptrdiff_t s = layout_.strides[a];
                sum += 4 * (coefficient(a, k - s) + 2 * coefficient(a, k) +
                            coefficient(a, k + s));
            }
            for (index_t p = 0; p < nb_planes; ++p) {
                const std::ptrdiff_t sa = layout_.strides[PLANE_AXES[p][0]];
                const std::ptrdiff_t sb = layout_.strides[PLANE_AXES[p][1]];
                sum += 4 * (coefficient(D + p, k) + coefficient(D + p, k - sa) +
                            coefficient(D + p, k - sb) + coefficient(D + p, k - sa - sb));
            }
            sums[k] = sum;
        }
    }
    for (std::size_t cell = 0; cell < data_cell_entries_.size(); ++cell) {
        const double* matrix = data_matrices_.data() + cell * nb_corners * nb_corners;
        for (index_t q = 0; q < nb_corners; ++q) {
            const std::ptrdiff_t k = data_cell_entries_[cell] + corner_offsets_[q];
            // Absolute values: derivative samples have entries of both signs.
            for (index_t r = 0; r < nb_corners; ++r)
                sums[k] += std::abs(matrix[q * nb_corners + r]);
        }
    }
    // Rows with a zero sum, which belong to no active cell and no data, keep scaling 0.
    for (double& value : sums) {
        if (value > 0)
            value = 1 / value;
    }
}

template <index_t D>
void GridCurvatureOperator<D>::apply(const double* x, double* y,
                                     ParallelRunner& runner) const {
    // Both coefficient sets are prepared, but only the kind matching counted_ is used. The empty
    // vectors of the other kind only give null pointers that are never read.
    const index_t nb_rows = layout_.nb_rows();
    const std::ptrdiff_t row_length = layout_.nb_nodes[0];
    RowCoefficients<float, D> counts;
    RowCoefficients<double, D> values;
    for (index_t i = 0; i < nb_arrays; ++i) {
        counts.arrays[i] = counts_[i].data();
        values.arrays[i] = values_[i].data();
        counts.units[i] = values.units[i] = units_[i];
    }
    // Each kernel assigns y at the nodes of its own row and only reads x, so rows can run
    // concurrently. The last argument is max(1, 16384 / row length) rows; rows of 128 nodes give
    // 128.
    runner.run(
        nb_rows,
        [&](index_t begin, index_t end, index_t) {
            for (index_t row = begin; row < end; ++row) {
                const std::ptrdiff_t start = layout_.row_start(row);
                const std::ptrdiff_t s1 = layout_.strides[1];
                // In 2D s2 equals s1, and the 2D row_kernel ignores it.
                const std::ptrdiff_t s2 = layout_.strides[D - 1];
                if (counted_) {
                    // This full overwrite of y must come before the data pass below, which only
                    // adds with +=.
                    row_kernel(x, y, counts, s1, s2, start, start + row_length);
                } else {
                    row_kernel(x, y, values, s1, s2, start, start + row_length);
                }
            }
        },
        std::max<index_t>(1, 16384 / layout_.nb_nodes[0]));

    // Data cells of one top-axis layer touch that layer and the next, so the
    // even layers, then the odd ones, can be spread over threads.
    const index_t nb_layers = layout_.nb_nodes[D - 1];
    for (index_t parity = 0; parity < 2; ++parity) {
        // Gives ceil((nb_layers - parity) / 2) layers per pass. With 5 layers, parity 0 does
        // layers 0, 2 and 4 and parity 1 does 1 and 3. A cell of layer l writes layers l and l + 1
        // only, so layers two apart never write the same node.
        const index_t nb_items = (nb_layers - parity + 1) / 2;
        runner.run(
            nb_items,
            [&](index_t begin, index_t end, index_t) {
                for (index_t item = begin; item < end; ++item) {
                    const index_t layer = 2 * item + parity;
                    for (std::size_t cell = data_layer_starts_[layer];
                         cell < data_layer_starts_[layer + 1]; ++cell) {
                        const double* matrix =
                            data_matrices_.data() + cell * nb_corners * nb_corners;
                        const std::ptrdiff_t low = data_cell_entries_[cell];
                        // Gathers the 2^D corner values once, then adds the dense product M
                        // x_local to the corners.
                        std::array<double, nb_corners> corner_values;
                        for (index_t q = 0; q < nb_corners; ++q) {
                            corner_values[q] = x[low + corner_offsets_[q]];
                        }
                        for (index_t q = 0; q < nb_corners; ++q) {
                            double sum = 0;
                            for (index_t r = 0; r < nb_corners; ++r) {
                                sum += matrix[q * nb_corners + r] * corner_values[r];
                            }
                            y[low + corner_offsets_[q]] += sum;
                        }
                    }
                }
            },
            std::max<std::size_t>(
                1,
                2048 * nb_layers / std::max<std::size_t>(1, data_cell_entries_.size())));
    }
}

template <index_t D>
void GridCurvatureOperator<D>::for_each_entry(
    const std::function<void(std::size_t, std::size_t, double)>& visit) const {
    // Emits one triplet per term and node pair, so the same (row, column) appears many times; the
    // visitor must sum them. The coefficients are those apply uses: second differences centred at
    // k over k - s, k and k + s, and mixed faces with lowest corner k.
    const index_t nb_rows = layout_.nb_rows();
    for (index_t row = 0; row < nb_rows; ++row) {
        const std::ptrdiff_t begin = layout_.row_start(row);
        for (std::ptrdiff_t k = begin; k < begin + layout_.nb_nodes[0]; ++k) {
            const double ridge = coefficient(RIDGE, k);
            // Zero coefficients mark inactive terms and are skipped. Data matrices below are
            // visited in full, zero entries included.
            if (ridge != 0)
                visit(k, k, ridge);
            for (index_t a = 0; a < D; ++a) {
                const double w = coefficient(a, k);
                if (w == 0)
                    continue;
                const std::ptrdiff_t s = layout_.strides[a];
                const std::array<std::ptrdiff_t, 3> nodes{k - s, k, k + s};
                constexpr std::array<double, 3> g{1, -2, 1};
                for (index_t i = 0; i < 3; ++i) {
                    for (index_t j = 0; j < 3; ++j)
                        visit(nodes[i], nodes[j], w * g[i] * g[j]);
                }
            }
            for (index_t p = 0; p < nb_planes; ++p) {
                const double w = coefficient(D + p, k);
                if (w == 0)
                    continue;
                const std::ptrdiff_t sa = layout_.strides[PLANE_AXES[p][0]];
                const std::ptrdiff_t sb = layout_.strides[PLANE_AXES[p][1]];
                const std::array<std::ptrdiff_t, 4> nodes{k, k + sa, k + sb, k + sa + sb};
                constexpr std::array<double, 4> g{1, -1, -1, 1};
                for (index_t i = 0; i < 4; ++i) {
                    for (index_t j = 0; j < 4; ++j)
                        visit(nodes[i], nodes[j], w * g[i] * g[j]);
                }
            }
        }
    }
    for (std::size_t cell = 0; cell < data_cell_entries_.size(); ++cell) {
        const double* matrix = data_matrices_.data() + cell * nb_corners * nb_corners;
        const std::ptrdiff_t low = data_cell_entries_[cell];
        for (index_t q = 0; q < nb_corners; ++q) {
            for (index_t r = 0; r < nb_corners; ++r) {
                visit(low + corner_offsets_[q], low + corner_offsets_[r],
                      matrix[q * nb_corners + r]);
            }
        }
    }
}

// Definitions live in this file, so only the 2D and 3D operators exist for callers to link
// against.
template class GridCurvatureOperator<2>;
template class GridCurvatureOperator<3>;

}  // namespace lithra::detail
