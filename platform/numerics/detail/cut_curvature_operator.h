// cut_curvature_operator.h: the matrix of the curvature energy and data terms
// of a cut grid, over its value nodes. It is every level of a cut solve: the
// coarse levels are cut problems too (cut_coarsening.h).
//
//   CutCurvatureOperator op(problem, samples, factors);
//   op.apply(x.data(), y.data(), runner);            // x, y: one entry per value node
//
// The quadratic form is the one of grid_curvature_operator.h, written element
// by element: every element adds the mixed term of its cell on its four value
// nodes and the ridge; every pair of elements in face-neighbouring cells that
// share both value nodes of their common side adds the two second differences
// through that side. Each element counts as a cell of weight 1, so a cut grid
// without any cut gives exactly the regular grid's matrix (up to the order of
// the sums).
#pragma once

#include "platform/numerics/detail/numeric_vector.h"

#include <array>
#include <vector>

#include <absl/types/span.h>

#include "platform/numerics/detail/curvature_problem.h"
#include "platform/numerics/detail/grid_curvature_operator.h"
#include "platform/numerics/detail/grid_layout.h"
#include "platform/numerics/detail/multigrid_level.h"

namespace lithra::detail {

// ElementSample: a data point seen from its element: position in the
// element's cell as fractions of the cell lengths, and weight; with a
// `derivative` axis, the field's derivative along it there (CellSample).
struct ElementSample {
    index_t element = NO_ID;
    std::array<double, 2> local{};
    double weight = 1;
    index_t derivative = NO_ID;
};

class CutCurvatureOperator : public LevelOperator {
public:
    // The problem must be valid (see curvature_solver.h); its data points are
    // not read: the samples stand for them. element_weights: one weight in
    // (0, 1] per element, the share of its cell it stands for (coarse levels,
    // see cut_coarsening.h), or empty when every element weighs 1; a pair of
    // elements weighs the mean of their weights, as the cells of a regular grid.
    CutCurvatureOperator(const CutCurvatureProblem& problem,
                         absl::Span<const ElementSample> samples,
                         const CurvatureFactors& factors,
                         absl::Span<const double> element_weights = {});

    std::size_t nb_entries() const override { return ridge_.size(); }
    void apply(const double* x, double* y, ParallelRunner& runner) const override;
    const NumericVector& smoother_scaling() const override { return smoother_scaling_; }
    void for_each_entry(const std::function<void(std::size_t, std::size_t, double)>&
                            visit) const override;

    // nb_second_differences counts the distinct rows of three value nodes
    // carrying a second difference (for tests of the coupling rule).
    std::size_t nb_second_differences() const { return second_weights_.size(); }

private:
    void add_second_difference(index_t before, index_t centre, index_t after,
                               double weight);
    void compute_smoother_scaling();
    // split_into_bands orders the terms of each kind by band: the terms whose
    // nodes all lie below the grid row that halves the nodes, those whose
    // nodes all lie from it up, then the few that straddle it.
    void split_into_bands(const CutCurvatureProblem& problem);
    void apply_band(index_t band, const double* x, double* y) const;

    static constexpr index_t NB_BANDS = 2;
    // Below this many terms a level is applied on the calling thread alone.
    static constexpr std::size_t MIN_TERMS_TO_SPLIT = 20000;
    // Where each band starts in the term lists, the straddling terms last.
    std::array<std::size_t, NB_BANDS + 2> second_offsets_{};
    std::array<std::size_t, NB_BANDS + 2> mixed_offsets_{};
    std::array<std::size_t, NB_BANDS + 2> data_offsets_{};

    // Second differences x[before] - 2 x[centre] + x[after], three node indices
    // per row; rows through the same three nodes are merged.
    std::vector<std::array<index_t, 3>> second_nodes_;
    std::vector<double> second_weights_;
    // While building: rows listed by centre node, to merge repeated rows.
    std::vector<index_t> second_heads_;
    std::vector<index_t> second_next_;
    // Mixed differences, one per element: corners 0 and 3 with +1, 1 and 2 with -1.
    std::vector<std::array<index_t, 4>> mixed_nodes_;
    double mixed_weight_ = 0;
    // Per element, in the order of mixed_nodes_, when elements carry weights:
    // mixed_weight_ times the element's weight.
    std::vector<double> mixed_weights_;
    // Data terms gathered per element: its nodes and the 4 x 4 matrix, row-major.
    std::vector<std::array<index_t, 4>> data_nodes_;
    std::vector<std::array<double, 16>> data_matrices_;
    NumericVector ridge_;
    NumericVector smoother_scaling_;
};

}  // namespace lithra::detail
