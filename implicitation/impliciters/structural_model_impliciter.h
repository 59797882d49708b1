// structural_model_impliciter.h: turns an explicit structural model into an
// implicit one, block by block.
//
//   ImplicitImplicitationLibrary::initialize();
//   StructuralModelImpliciter impliciter{std::move(structural_model)};
//   auto stack = impliciter.horizons_stack_builder();
//   const uuid top = stack.add_horizon(), unit = stack.add_stratigraphic_unit(),
//              base = stack.add_horizon();
//   stack.set_horizon_above(top, unit);
//   stack.set_horizon_under(base, unit);
//   impliciter.set_stratigraphic_unit_thickness(
//       impliciter.horizons_stack().stratigraphic_unit(unit), 50);
//   impliciter.add_horizon_data_pointset_in_block(
//       block, impliciter.horizons_stack().horizon(top), picks, 1.0);
//   ImplicitStructuralModel result = impliciter.build();
//
// Every horizon is one iso-value of a single field: the first horizon of the
// stack is at 0 and unit thicknesses set the others (horizon_isovalues.h).
// Each block gets its own field, solved on a regular grid over the block's
// box (structural_model_block_impliciter.h) and sampled at the vertices of
// the block's tetrahedral mesh, linearly in the grid tetrahedron holding each
// (exact at grid vertices), under ImplicitStructuralModel::
// implicit_attribute_name. When the vertices of a block's mesh lie on a
// lattice (a block meshed by the tetrahedra of a grid, see
// mesh_vertex_lattice.h), the block's grid is that lattice instead (its
// cells merged towards the data spacing when much shorter, see
// StructuralModelBlockImpliciter::align_grid_with): the vertices then carry
// the solved values themselves, and the field read back through the block
// mesh fits the data nearly as the solver fitted them, instead of being
// interpolated twice over two different lattices.
// A block without polyhedra gets, in the result, a
// mesh carved from its grid: the tetrahedra enclosed by its boundary
// surfaces, without the grid vertices left outside; it carries the field
// too, read from the block's grid (trilinearly at the vertices the boundary
// insertion added). A later build reuses each block's grid and starts from
// its previous field (from scratch after a failed first solve); every build
// starts from a fresh copy of the working model, which only receives the
// horizon values. Data points outside their block's box are ignored, with
// one warning per block and build that counts them.
//
// Errors: a model with horizons at construction; adding data for a horizon
// not in the stack, or with a negative or non-finite weight; building with
// an empty stack, horizons not linked by above/under relations, a negative
// or non-finite unit thickness (zero is allowed: a unit may pinch out), or a
// block with no data point at all, whose grid cannot be sized (all checked
// before anything is changed; the message names the block); a block without
// polyhedra bounded by a surface that is not triangulated (std::bad_cast).
// Errors of the solver, the conversion and the background solid propagate
// from build.
#pragma once

#include <memory>
#include <optional>

#include <absl/strings/string_view.h>
#include <absl/types/span.h>

#include "platform/geosciences/horizons_stack_builder.h"
#include "platform/geosciences/implicit_structural_model.h"
#include "platform/mesh/point_set.h"

namespace lithra {

namespace detail {
struct CurvatureSolveReport;
}  // namespace detail

class StructuralModelImpliciter {
public:
    // Both throw QuarzelException when the model already holds horizons.
    explicit StructuralModelImpliciter(StructuralModel&& structural_model);
    StructuralModelImpliciter(StructuralModel&& structural_model,
                              HorizonsStack<3>&& horizons_stack);
    // The moved-from impliciter may only be destroyed.
    StructuralModelImpliciter(StructuralModelImpliciter&& other);
    StructuralModelImpliciter(const StructuralModelImpliciter&) = delete;
    StructuralModelImpliciter& operator=(const StructuralModelImpliciter&) = delete;
    ~StructuralModelImpliciter();

    static absl::string_view native_extension_static();
    absl::string_view native_extension() const;

    const StructuralModel& structural_model() const;
    const HorizonsStack<3>& horizons_stack() const;
    HorizonsStackBuilder<3> horizons_stack_builder();

    void set_stratigraphic_unit_thickness(const StratigraphicUnit<3>& unit,
                                          double thickness);
    // add_horizon_data_pointset_in_block: points of `horizon` (a horizon of
    // the stack) inside `block` (a block of structural_model()), with a
    // weight >= 0. Throws std::out_of_range for a block of another model.
    void add_horizon_data_pointset_in_block(const Block<3>& block,
                                            const Horizon<3>& horizon,
                                            const PointSet<3>& points, double weight);

    // add_orientation_pointset_in_block: measurements of the layering's
    // attitude inside `block` (a block of structural_model()): at each point
    // the normal of the same index, of any non-zero length, pointing towards
    // the younger strata (up the stack, towards its first horizon, where the
    // field grows), with a weight >= 0. The field's gradient there is fitted
    // to the normal, scaled to the rate of change of the block's data
    // values (platform/numerics/detail/orientation_gradients.h), so they fix
    // a dip the data points leave free and pull one they set against it,
    // by their weight. They do not replace data points: a block needs some
    // all the same. Throws QuarzelException, adding nothing, when the counts
    // differ, a normal is zero or not finite, or the weight is negative or
    // not finite; std::out_of_range for a block of another model.
    void add_orientation_pointset_in_block(const Block<3>& block,
                                           const PointSet<3>& points,
                                           absl::Span<const Vector<3>> normals,
                                           double weight);

    ImplicitStructuralModel build();

    // set_smoothing: the weight of the curvature against the data of every
    // block's solve (dimensionless, see platform/numerics/detail/
    // curvature_solver.h), or empty (the default) to choose it from each
    // block's data by cross-validation. Throws QuarzelException for a weight
    // that is not positive and finite.
    void set_smoothing(std::optional<double> smoothing);
    // last_solve_report: the figures of the last solve of the block's field
    // (iterations, residual, convergence, smoothing used), or null when it was
    // never solved; std::out_of_range for a block of another model. A solve
    // that stops short of its tolerance does not make build fail: it logs a
    // warning, and its report says so.
    const detail::CurvatureSolveReport* last_solve_report(const Block<3>& block) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
