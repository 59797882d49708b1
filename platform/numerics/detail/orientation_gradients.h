// orientation_gradients.h: the gradients the solvers fit at the orientation
// points of a data manager.
//
//   auto gradients = detail::orientation_gradients<3>(data);
//   problem.gradient_points = gradients;   // a RegularCurvatureProblem<3>
//
// A normal gives the direction of the gradient, not its size. The size is the
// data's rate of change: the norm of the gradient of the least-squares plane
// (line in 2D) through the data points' values, weighted; 1 when that plane
// has no slope (data on one level, or none), which is the rate of a field whose
// values are thicknesses in the unit of the positions. So orientation points
// alone fix the dip of a field whose data points lie at one level, and among
// data points at several levels they tilt the field without fighting its
// overall rate. The weight is the orientation point's.
#pragma once

#include <vector>

#include "platform/numerics/data_constraints_manager.h"
#include "platform/numerics/detail/curvature_problem.h"

namespace lithra::detail {

template <index_t D>
std::vector<CurvatureGradientPoint<D>> orientation_gradients(
    const DataConstraintsManager<D>& data);

// data_rate: the rate described above.
template <index_t D>
double data_rate(const DataConstraintsManager<D>& data);

}  // namespace lithra::detail
