// grid_curvature_operator.h: the matrix of the curvature energy and of the data
// terms on a regular grid whose cells carry weights, applied without being
// assembled. It is the finest level of a regular solve and every coarse level
// of both the regular and the cut solves.
//
//   GridShape<2> shape{{{64, 64}}, {{1.0, 1.0}}};
//   GridCurvatureOperator<2> op(shape, {}, samples, {0.1, 1e-10});
//   op.apply(x.data(), y.data(), runner);       // y = A x, layout GridLayout<2>
//
// The quadratic form x^T A x is, in the units of the problem's values,
//   sum_samples w (sum_q phi_q x_q)^2                        data terms
// + smoothing * sum_cells omega_c [mixed terms of the cell]      curvature
// + smoothing * sum_pairs omega_p [second differences of the pair]
// + ridge * sum_nodes m_k x_k^2                                  tiny ridge
// with V the cell volume (product of the cell lengths h_a), and:
// - mixed terms of a cell: in 2D 2 V (d_01 / (h_0 h_1))^2, d_01 the mixed
//   difference x00 - x10 - x01 + x11 of its corners; in 3D, for each plane
//   (a, b) and each of the two faces of the cell parallel to it,
//   V (d_ab / (h_a h_b))^2: the factor 2 of the Hessian's two mixed entries
//   times the mean over the two faces.
// - second differences of a pair of cells sharing a face across axis a:
//   V / 2^(D-1) (x_- - 2 x_0 + x_+)^2 / h_a^4 for each of the 2^(D-1) node
//   rows along a through the corners of the shared face.
// - omega_c in [0, 1] is the cell's weight (0: inactive); a pair weighs the
//   mean of its two cells' weights when both are active, 0 otherwise. Coarse
//   levels give a cell the mean weight of the fine cells it covers.
// - m_k is the weighted volume of the cells around node k, V / 2^D each.
// So the curvature terms approximate the integral of the squared Frobenius
// norm of the Hessian over the active cells. Scaling to dimensionless node
// units is the caller's: `smoothing` and `ridge` arrive already multiplied by
// the reference lengths (see curvature_solver.h).
//
// Unknowns are the nodes with a nonzero diagonal, that is the corners of
// active cells (the ridge is positive); the other rows are zero.
#pragma once

#include "platform/numerics/detail/numeric_vector.h"

#include <array>
#include <vector>

#include <absl/types/span.h>

#include "platform/numerics/detail/grid_layout.h"
#include "platform/numerics/detail/multigrid_level.h"

namespace lithra::detail {

// GridShape<D>: cells per axis and cell lengths (any length unit).
template <index_t D>
struct GridShape {
    std::array<index_t, D> nb_cells{};
    std::array<double, D> cell_lengths{};
};

// CellSample<D>: a data point seen from a grid: the cell holding it, its
// position in the cell as fractions of the cell lengths (each in [0, 1]), and
// its weight. Its value only enters the right-hand side. A sample with a
// `derivative` axis stands for the field's derivative along that axis at the
// point (one component of an orientation), not for its value.
template <index_t D>
struct CellSample {
    std::array<index_t, D> cell{};
    std::array<double, D> local{};
    double weight = 1;
    index_t derivative = NO_ID;
};

// corner_weights gives the multilinear interpolation weights of the 2^D cell
// corners at `local`; corner q has offset ((q >> a) & 1) along axis a.
template <index_t D>
std::array<double, (1u << D)> corner_weights(const std::array<double, D>& local) {
    std::array<double, (1u << D)> weights;
    for (index_t q = 0; q < (1u << D); ++q) {
        double weight = 1;
        for (index_t a = 0; a < D; ++a) {
            weight *= ((q >> a) & 1u) ? local[a] : 1 - local[a];
        }
        weights[q] = weight;
    }
    return weights;
}

// sample_row gives the coefficients of the 2^D cell corners in what a sample
// measures: the interpolated value at `local`, or its derivative along axis
// `derivative` in a cell of the given lengths.
template <index_t D>
std::array<double, (1u << D)> sample_row(const std::array<double, D>& local,
                                         index_t derivative,
                                         const std::array<double, D>& cell_lengths) {
    if (derivative == NO_ID)
        return corner_weights<D>(local);
    std::array<double, (1u << D)> row;
    for (index_t q = 0; q < (1u << D); ++q) {
        double coefficient = 1;
        for (index_t a = 0; a < D; ++a) {
            const bool high = (q >> a) & 1u;
            if (a == derivative) {
                coefficient *= (high ? 1.0 : -1.0) / cell_lengths[a];
            } else {
                coefficient *= high ? local[a] : 1 - local[a];
            }
        }
        row[q] = coefficient;
    }
    return row;
}

// CurvatureFactors: the factors of the curvature and ridge terms of the
// quadratic form above, already made dimensionless by the caller, and the
// scales of the curvature terms by kind: second differences along axis a
// weigh second_scales[a] times the form above, mixed differences of plane p
// (planes (0, 1), (0, 2), (1, 2); in 2D the one plane (0, 1)) mixed_scales[p]
// times; all 1 for the squared Frobenius norm of the Hessian.
struct CurvatureFactors {
    double smoothing = 0;
    double ridge = 0;
    std::array<double, 3> second_scales{{1, 1, 1}};
    std::array<double, 3> mixed_scales{{1, 1, 1}};
};

template <index_t D>
class GridCurvatureOperator : public LevelOperator {
public:
    static constexpr index_t nb_corners = 1u << D;
    static constexpr index_t nb_planes = D * (D - 1) / 2;

    // cell_weights: one weight in [0, 1] per cell (linear index, axis 0
    // fastest), or empty for all 1. samples: data points located in cells of
    // this grid; samples in cells of weight 0 must not be given.
    GridCurvatureOperator(const GridShape<D>& shape,
                          absl::Span<const double> cell_weights,
                          absl::Span<const CellSample<D>> samples,
                          const CurvatureFactors& factors);

    const GridShape<D>& shape() const { return shape_; }
    const GridLayout<D>& layout() const { return layout_; }

    std::size_t nb_entries() const override { return layout_.nb_entries; }
    void apply(const double* x, double* y, ParallelRunner& runner) const override;
    const NumericVector& smoother_scaling() const override { return smoother_scaling_; }
    void for_each_entry(const std::function<void(std::size_t, std::size_t, double)>&
                            visit) const override;

private:
    // Coefficient arrays: second differences per axis, mixed differences per
    // plane, ridge.
    static constexpr index_t nb_arrays = D + nb_planes + 1;
    static constexpr index_t RIDGE = nb_arrays - 1;

    void add_data_samples(absl::Span<const CellSample<D>> samples);
    void compute_smoother_scaling();
    // coefficient of array i at entry k.
    double coefficient(index_t array, std::ptrdiff_t k) const;

    GridShape<D> shape_;
    GridLayout<D> layout_;
    // Array a < D: weight of the second difference along a centred at k.
    // Array D + p: weight of the mixed difference of plane p, planes (0, 1),
    // (0, 2), (1, 2), on the face whose lowest corner is k. Last: ridge.
    // When every cell weighs 0 or 1 (finest levels), each weight is a small
    // count of cells or pairs times a unit, and the count is stored as a float
    // (exact): 28 bytes per node in 3D instead of 56, which the memory-bound
    // kernels read at every application. Coarse levels store the weights
    // themselves (units 1).
    bool counted_ = false;
    std::array<std::vector<float>, nb_arrays> counts_;
    std::array<NumericVector, nb_arrays> values_;
    std::array<double, nb_arrays> units_{};
    // Data terms gathered per cell: entry of the lowest corner, then the
    // 2^D x 2^D matrix sum w phi phi^T, row-major.
    std::vector<std::ptrdiff_t> data_cell_entries_;
    NumericVector data_matrices_;
    // data_layer_starts_[l]: first data cell whose lowest corner lies in layer l
    // of the last axis (nb_nodes + 1 entries).
    std::vector<std::size_t> data_layer_starts_;
    std::array<std::ptrdiff_t, nb_corners> corner_offsets_{};
    NumericVector smoother_scaling_;
};

}  // namespace lithra::detail
