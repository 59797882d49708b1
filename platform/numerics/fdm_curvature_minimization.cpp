/*
 * Solves for a scalar field of least curvature on a computation grid. compute_scalar_function
 * rebuilds a RegularCurvatureProblem from the grid and the data manager on every call, solves it
 * with the stored options and any starting values, and keeps the report. It then writes the values
 * as a vertex attribute. use_scalar_function_preconditioning and set_smoothing only change state
 * read by the next compute_scalar_function.
 */
#include "platform/numerics/fdm_curvature_minimization.h"

#include <cmath>
#include <limits>

#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/numerics/detail/curvature_solver.h"
#include "platform/numerics/detail/orientation_gradients.h"
#include "platform/numerics/detail/scalar_function_storage.h"

namespace lithra {

template <index_t dimension>
class FDMCurvatureMinimization<dimension>::Impl {
public:
    Impl(ComputationGrid<dimension>& computation_grid,
         const DataConstraintsManager<dimension>& data_manager)
        : grid(computation_grid), data(data_manager) {}

    // Built anew on every call, so changes to the grid or the data between solves are picked up.
    detail::RegularCurvatureProblem<dimension> problem() const {
        detail::RegularCurvatureProblem<dimension> problem;
        problem.origin = grid.origin();
        for (local_index_t axis = 0; axis < dimension; ++axis) {
            problem.nb_cells[axis] = grid.nb_cells_in_direction(axis);
            problem.cell_lengths[axis] = grid.cell_length_in_direction(axis);
        }
        // active_cells stays empty when every cell is active; otherwise it holds one flag per
        // cell, in cell index order.
        if (grid.nb_active_cells() != grid.nb_cells()) {
            problem.active_cells.resize(grid.nb_cells());
            for (index_t c = 0; c < grid.nb_cells(); ++c) {
                problem.active_cells[c] = grid.is_cell_active(grid.cell_indices(c));
            }
        }
        // Data points are copied with their weights as given; this code filters none of them.
        problem.data_points.reserve(data.nb_data_points());
        for (index_t p = 0; p < data.nb_data_points(); ++p) {
            problem.data_points.push_back({data.data_point_position(p),
                                           data.data_point_value(p),
                                           data.data_point_weight(p)});
        }
        // Orientation normals become gradient targets, sized by the data's rate.
        problem.gradient_points = detail::orientation_gradients<dimension>(data);
        return problem;
    }

    // References only: the grid and the data manager must outlive this object.
    ComputationGrid<dimension>& grid;
    const DataConstraintsManager<dimension>& data;
    std::vector<double> initial_values;
    detail::CurvatureSolverOptions options;
    detail::CurvatureSolveReport report;
};

template <index_t dimension>
FDMCurvatureMinimization<dimension>::FDMCurvatureMinimization(
    ComputationGrid<dimension>& grid, const DataConstraintsManager<dimension>& data)
    : impl_(std::make_unique<Impl>(grid, data)) {}

template <index_t dimension>
FDMCurvatureMinimization<dimension>::~FDMCurvatureMinimization() = default;

template <index_t dimension>
void FDMCurvatureMinimization<dimension>::use_scalar_function_preconditioning(
    const Grid<dimension>& grid, absl::string_view name) {
    // The source grid must have as many vertices as the computation grid, or the read throws.
    impl_->initial_values = detail::read_grid_vertex_values(
        grid, name, impl_->grid.nb_grid_vertices(),
        "FDMCurvatureMinimization::use_scalar_function_preconditioning");
}

template <index_t dimension>
void FDMCurvatureMinimization<dimension>::compute_scalar_function(
    absl::string_view name) {
    // initial_values stays empty unless use_scalar_function_preconditioning was called first.
    auto solution = detail::solve_regular_curvature_problem<dimension>(
        impl_->problem(), impl_->options, impl_->initial_values);
    // The report is stored before the result is written, so last_report holds this solve's report
    // even if writing the result throws.
    impl_->report = solution.report;
    detail::log_ignored_data_points(solution.report, "FDMCurvatureMinimization");
    detail::warn_if_unconverged(solution.report, "FDMCurvatureMinimization");
    detail::write_grid_vertex_values(impl_->grid, name, solution.values);
}

template <index_t dimension>
void FDMCurvatureMinimization<dimension>::set_smoothing(std::optional<double> smoothing) {
    // An empty optional clears the setting. 0, negative values and NaN fail *smoothing > 0,
    // infinity fails isfinite, and all of them throw.
    if (smoothing && (!(*smoothing > 0) || !std::isfinite(*smoothing))) {
        throw QuarzelException(
            "[FDMCurvatureMinimization::set_smoothing] The smoothing must be positive and "
            "finite.");
    }
    impl_->options.smoothing = smoothing;
}

template <index_t dimension>
const detail::CurvatureSolveReport& FDMCurvatureMinimization<dimension>::last_report()
    const {
    return impl_->report;
}

// Only the 2D and 3D forms are instantiated.
template class FDMCurvatureMinimization<2>;
template class FDMCurvatureMinimization<3>;

}  // namespace lithra
