/*
 * Fits a scalar field on a regular computation grid and stores each result as a grid-vertex
 * attribute on that grid. The grid is built once, from the box, the target cell length and a cell
 * cap. A private Impl holds a reference to the data manager, the grid, the optional smoothing and
 * the report of the last solve. Each compute call builds a new curvature-minimisation solver over
 * that grid and data, hands it the stored smoothing, solves, and copies the solver's report back.
 * set_smoothing only affects solves started after it.
 */
#include "implicitation/core/scalar_function_computer.h"

#include <cmath>

#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/grid_builder.h"
#include "platform/numerics/computation_grid.h"
#include "platform/numerics/detail/curvature_solver.h"
#include "platform/numerics/fdm_curvature_minimization.h"

namespace lithra {
namespace {

// Cell cap handed to the grid builder, which enlarges the cells whenever the box at the target
// length would need more cells than this.
constexpr index_t MAXIMUM_NB_CELLS = 10000000;

}  // namespace

template <index_t dimension>
class ScalarFunctionComputer<dimension>::Impl {
public:
    Impl(const DataConstraintsManager<dimension>& data_manager,
         const BoundingBox<dimension>& box, double target_cell_length)
        : data(data_manager),
          grid(build_grid_from_bbox_target_length_and_maximum_cell_number<dimension>(
              box, target_cell_length, MAXIMUM_NB_CELLS)) {}

    // Held by reference, so a change made to the data manager between two compute calls shows in
    // the next solve; the test relies on this when it changes a data value.
    const DataConstraintsManager<dimension>& data;
    // The solve domain and the store of every result. grid_with_results hands out this same
    // object, so a reference taken before a solve sees the attributes added later.
    ComputationGrid<dimension> grid;
    std::optional<double> smoothing;
    detail::CurvatureSolveReport report;
};

template <index_t dimension>
ScalarFunctionComputer<dimension>::ScalarFunctionComputer(
    const DataConstraintsManager<dimension>& data, const BoundingBox<dimension>& box,
    double target_cell_length)
    : impl_(std::make_unique<Impl>(data, box, target_cell_length)) {}

template <index_t dimension>
ScalarFunctionComputer<dimension>::~ScalarFunctionComputer() = default;

template <index_t dimension>
void ScalarFunctionComputer<dimension>::compute_scalar_function(absl::string_view name) {
    FDMCurvatureMinimization<dimension> solver(impl_->grid, impl_->data);
    solver.set_smoothing(impl_->smoothing);
    solver.compute_scalar_function(name);
    impl_->report = solver.last_report();
}

template <index_t dimension>
void ScalarFunctionComputer<
    dimension>::compute_scalar_function_with_value_preconditioning(absl::string_view name,
                                                                   absl::string_view
                                                                       preconditioning) {
    FDMCurvatureMinimization<dimension> solver(impl_->grid, impl_->data);
    solver.set_smoothing(impl_->smoothing);
    // The preconditioning field is looked up on the grid the result is written to, so it has to
    // come from an earlier call of this computer or have been added to its grid.
    if (impl_->grid.grid_vertex_attribute_manager().attribute_exists(preconditioning)) {
        solver.use_scalar_function_preconditioning(impl_->grid, preconditioning);
    } else {
        Logger::warn("No existing function named ", preconditioning,
                     " was found, computing scalar function without preconditioning.");
    }
    solver.compute_scalar_function(name);
    impl_->report = solver.last_report();
}

template <index_t dimension>
void ScalarFunctionComputer<dimension>::set_smoothing(std::optional<double> smoothing) {
    // The test is written as !(x > 0) so that NaN, for which every comparison is false, is
    // rejected too. For example 0.0, -1, NaN and infinity throw, 0.5 is kept, and an empty
    // optional passes and clears the smoothing.
    if (smoothing && (!(*smoothing > 0) || !std::isfinite(*smoothing))) {
        throw QuarzelException(
            "[ScalarFunctionComputer::set_smoothing] The smoothing must be positive and "
            "finite.");
    }
    impl_->smoothing = smoothing;
}

template <index_t dimension>
const detail::CurvatureSolveReport& ScalarFunctionComputer<dimension>::last_report() const {
    return impl_->report;
}

template <index_t dimension>
const LightRegularGrid<dimension>& ScalarFunctionComputer<dimension>::grid_with_results()
    const {
    return impl_->grid;
}

template class ScalarFunctionComputer<2>;
template class ScalarFunctionComputer<3>;

}  // namespace lithra
