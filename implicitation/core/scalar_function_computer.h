// scalar_function_computer.h: a smooth scalar field fitted to data points on
// a regular grid laid over a box.
//
//   ImplicitDataManager<3> data;  ...add point sets and their values...
//   ScalarFunctionComputer<3> computer(data, box, 25.0);   // cells of about 25 m
//   computer.compute_scalar_function("first");
//   computer.compute_scalar_function_with_value_preconditioning("second", "first");
//   auto field = computer.grid_with_results().grid_vertex_attribute_manager()
//                    .find_attribute<double>("second");
//
// The grid covers the box with cells of the target length, enlarged when the
// grid would exceed 10,000,000 cells. Each compute call runs a new curvature
// minimisation solver and stores its result as the grid-vertex attribute of
// the given name (overwriting one of the same name). The data manager is read
// at every call and must outlive the computer.
#pragma once

#include <memory>
#include <optional>

#include <absl/strings/string_view.h>

#include "platform/geometry/bounding_box.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/numerics/data_constraints_manager.h"

namespace lithra {

namespace detail {
struct CurvatureSolveReport;
}  // namespace detail

template <index_t dimension>
class ScalarFunctionComputer {
public:
    // Throws the grid builder's QuarzelException for an empty box or a
    // non-positive target length.
    ScalarFunctionComputer(const DataConstraintsManager<dimension>& data,
                           const BoundingBox<dimension>& box, double target_cell_length);
    ScalarFunctionComputer(const ScalarFunctionComputer&) = delete;
    ScalarFunctionComputer& operator=(const ScalarFunctionComputer&) = delete;
    ~ScalarFunctionComputer();

    void compute_scalar_function(absl::string_view name);
    // compute_scalar_function_with_value_preconditioning starts the solve from
    // the field stored as preconditioning; when there is none, it logs one
    // warning and solves from scratch.
    void compute_scalar_function_with_value_preconditioning(
        absl::string_view name, absl::string_view preconditioning);

    const LightRegularGrid<dimension>& grid_with_results() const;

    // set_smoothing: the weight of the curvature against the data for the
    // next solves (dimensionless, see platform/numerics/detail/
    // curvature_solver.h), or empty (the default) to choose it from the data
    // by cross-validation at each solve. Throws QuarzelException for a weight
    // that is not positive and finite.
    void set_smoothing(std::optional<double> smoothing);
    // last_report: the figures of the last solve (iterations, residual,
    // convergence, smoothing used and its score); a default report before
    // any solve.
    const detail::CurvatureSolveReport& last_report() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
