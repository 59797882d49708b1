// cross_section_impliciter.h: turns an explicit cross-section into an
// implicit one whose field may jump across faults.
//
//   ImplicitImplicitationLibrary::initialize();
//   CrossSectionImpliciter impliciter{std::move(cross_section)};
//   auto stack = impliciter.horizons_stack_builder();
//   const uuid top = stack.add_horizon(), unit = stack.add_stratigraphic_unit(),
//              base = stack.add_horizon();
//   stack.set_horizon_above(top, unit);    // top lies on the unit
//   stack.set_horizon_under(base, unit);   // base lies under it
//   impliciter.set_stratigraphic_unit_thickness(impliciter.horizons_stack().stratigraphic_unit(unit),
//   50); impliciter.add_horizon_data_pointset_in_surface(surface,
//   impliciter.horizons_stack().horizon(top), picks, 1.0); ImplicitCrossSection result =
//   impliciter.build();
//
// Every horizon is one iso-value of a single field: the first horizon of the
// stack is at 0 and unit thicknesses set the others (horizon_isovalues.h).
// Each surface that received data gets its own field, solved on a grid cut
// along the surface's boundary and internal lines and written on its mesh
// vertices under ImplicitCrossSection::implicit_attribute_name. A later
// build reuses each surface's grid and starts from its previous field (from
// scratch when the solve that followed the grid's creation failed).
//
// Data points outside every active cell of their surface's grid (outside the
// surface) are ignored, with one warning per surface and build that counts
// them. A data point lying exactly on a line inside its surface (a fault
// ending in it) constrains one side only, the side the cut grid lists first
// for the point's cell; it is reported by one warning naming the point at
// the first build after it was added. Give such points a side by moving
// them off the line.
//
// Errors: adding data for a horizon not in the stack, for a surface that is
// not in cross_section() (looked up by id, so a surface of an earlier result
// names the working model's surface), or with a negative or non-finite
// weight (nothing is stored then); building with an empty stack, with
// horizons not linked by above/under relations, with a negative or
// non-finite unit thickness (zero is allowed: a unit may pinch out), or with
// a surface whose data point sets hold no point (checked before anything is
// changed); errors of the solver and the grids propagate from build, after
// which the surfaces already processed keep their new values.
#pragma once

#include <memory>
#include <optional>

#include <absl/strings/string_view.h>
#include <absl/types/span.h>

#include "platform/geosciences/horizons_stack_builder.h"
#include "platform/geosciences/implicit_cross_section.h"
#include "platform/mesh/point_set.h"

namespace lithra {

namespace detail {
struct CurvatureSolveReport;
}  // namespace detail

class CrossSectionImpliciter {
public:
    // A cross-section that already holds horizons is accepted after one
    // error-level log line.
    explicit CrossSectionImpliciter(CrossSection&& cross_section);
    // The moved-from impliciter may only be destroyed.
    CrossSectionImpliciter(CrossSectionImpliciter&& other);
    CrossSectionImpliciter(const CrossSectionImpliciter&) = delete;
    CrossSectionImpliciter& operator=(const CrossSectionImpliciter&) = delete;
    ~CrossSectionImpliciter();

    static absl::string_view native_extension_static();
    absl::string_view native_extension() const;

    const CrossSection& cross_section() const;
    const HorizonsStack<2>& horizons_stack() const;
    HorizonsStackBuilder<2> horizons_stack_builder();

    void set_stratigraphic_unit_thickness(const StratigraphicUnit<2>& unit,
                                          double thickness);
    // add_horizon_data_pointset_in_surface: points of `horizon` inside
    // `surface` (a surface of cross_section(), found by its id), with a
    // weight >= 0. Throws std::bad_cast when the surface's mesh is not a
    // TriangulatedSurface<2>.
    void add_horizon_data_pointset_in_surface(const Surface<2>& surface,
                                              const Horizon<2>& horizon,
                                              const PointSet<2>& points, double weight);

    // add_orientation_pointset_in_surface: measurements of the layering's
    // attitude inside `surface` (a surface of cross_section(), found by its
    // id): at each point the normal of the same index, of any non-zero
    // length, pointing towards the younger strata (up the stack, towards its
    // first horizon, where the field grows), with a weight >= 0. The
    // surface's field gradient there is fitted to the normal, scaled to the
    // rate of change of the surface's data values (platform/numerics/detail/
    // orientation_gradients.h). They do not replace data points: a surface
    // that received orientations needs data points too. A point exactly on
    // an internal line constrains the side the grid lists first, as data
    // points do. Throws QuarzelException, adding nothing, for a surface not
    // in cross_section(), counts that differ, a zero or non-finite normal, or
    // a weight that is negative or not finite; std::bad_cast when the
    // surface's mesh is not a TriangulatedSurface<2>.
    void add_orientation_pointset_in_surface(const Surface<2>& surface,
                                             const PointSet<2>& points,
                                             absl::Span<const Vector<2>> normals,
                                             double weight);

    ImplicitCrossSection build();

    // set_smoothing: the weight of the curvature against the data of every
    // surface's solve (dimensionless, see platform/numerics/detail/
    // curvature_solver.h), or empty (the default) to choose it from each
    // surface's data by cross-validation. Throws QuarzelException for a weight
    // that is not positive and finite.
    void set_smoothing(std::optional<double> smoothing);
    // last_solve_report: the figures of the last solve of the surface's field
    // (iterations, residual, convergence, smoothing used), or null when it was
    // never solved. A solve that stops short of its tolerance does not make
    // build fail: it logs a warning, and its report says so.
    const detail::CurvatureSolveReport* last_solve_report(const Surface<2>& surface) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
