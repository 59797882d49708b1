// cut_coarsening.h: the cut problem twice as coarse as a given one, for the
// coarse levels of a cut solve, which must keep the cuts: a coarse grid that
// ignored them would couple the two sides of every fault and correct the
// field near it wrongly at every scale (hundreds of cycles on a fault across
// a 1000^2 grid).
//
//   const CutCoarsening coarsening = coarsen_cut_problem(fine, {{true, true}});
//   CutCurvatureOperator coarse_op(coarsening.coarse,
//                                  coarsen_element_samples(fine, coarsening, samples,
//                                  0.5), factors, coarsening.element_weights);
//
// Coarse elements: the fine elements of one coarse cell that are coupled
// (directly or through others of that cell) form one coarse element, so a cut
// through a coarse cell leaves one coarse element per side. Coarse value
// nodes: at each corner, a coarse element stands for the fine value node at
// that corner of its fine element in the child cell nearest the corner (the
// corner child itself when the group has it, whose corner is the coarse
// vertex); coarse elements at one coarse vertex share one coarse value node
// when they stand for the same fine value node, or when fine elements of the
// two are coupled across the coarse side through that vertex. So the coarse
// field is continuous exactly where the fine one is, also along a cut through
// the middle of coarse cells, and a coarse element holding only some of its
// fine cells (along a ragged boundary of the domain) stays tied to its
// neighbours instead of floating on the ridge term alone, which made coarse
// levels near-singular and cost hundreds of cycles on sections whose domain
// is bounded by cuts. Each coarse element weighs the share of its cell that
// its fine elements cover, as a regular grid's coarse cells do.
#pragma once

#include <array>
#include <vector>

#include <absl/types/span.h>

#include "platform/numerics/detail/curvature_problem.h"
#include "platform/numerics/detail/cut_curvature_operator.h"

namespace lithra::detail {

struct CutCoarsening {
    // The coarse grid, value nodes and elements; no data points.
    CutCurvatureProblem coarse;
    std::array<bool, 2> coarsened{};
    // coarse_elements[e]: the coarse element of fine element e.
    std::vector<index_t> coarse_elements;
    // Per coarse element, the share of its cell its fine elements stand for:
    // the sum of their weights over the number of fine cells per coarse cell,
    // so that a coarse element along the boundary of the domain, which holds
    // only some of its fine cells, does not stiffen the coarse field there.
    std::vector<double> element_weights;
    // Per fine value node, the coarse value nodes it interpolates (bilinearly,
    // in the coarse element of its first fine element) and their weights; all
    // weights are 0 for a value node of no element.
    std::vector<std::array<index_t, 4>> sources;
    std::vector<std::array<double, 4>> weights;
};

// coarsen_cut_problem halves the axes marked in `coarsened` (at least one).
// fine_element_weights: those of the fine elements (a coarsening's
// element_weights), or empty when they all weigh 1.
CutCoarsening coarsen_cut_problem(const CutCurvatureProblem& fine,
                                  const std::array<bool, 2>& coarsened,
                                  absl::Span<const double> fine_element_weights = {});

// coarsen_element_samples maps data samples of `fine` onto the coarse
// elements, their weights multiplied by weight_factor.
std::vector<ElementSample> coarsen_element_samples(
    const CutCurvatureProblem& fine, const CutCoarsening& coarsening,
    absl::Span<const ElementSample> samples, double weight_factor);

}  // namespace lithra::detail
