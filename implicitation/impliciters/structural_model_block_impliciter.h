// structural_model_block_impliciter.h: the implicit field of one block of a
// structural model, solved on a regular grid over the block's box.
//
//   detail::StructuralModelBlockImpliciter block_impliciter{block_bounding_box(model,
//   block)}; block_impliciter.add_horizon_data_pointset(top, picks, 1.0);
//   block_impliciter.set_horizon_implicit_value(top, 10.0);
//   ...
//   ImplicitStructuralModel block_model = block_impliciter.build_implicit_model(stack);
//   block_model.implicit_value(block_model.blocks()[0], point);
//
// The grid spans the box exactly (no margin), with cells of the data points'
// median spacing, raised so that the grid holds at most 10,000,000 cells
// (unless it is aligned with a lattice, see align_grid_with). It
// is built by the first solve and kept: later solves reuse it and start from
// the previous field (from scratch when the grid holds none yet, after a
// failed first solve). The field is the grid-vertex attribute
// ImplicitStructuralModel::implicit_attribute_name, handed back either as a
// tetrahedral solid of the grid carrying it (build_block_mesh) or as a
// one-block implicit structural model (build_implicit_model).
//
// Errors: a solve with no data point at all throws QuarzelException (the
// grid could not be sized) and builds no grid; a data point or a horizon of
// the stack whose horizon has no value throws std::out_of_range; errors of
// the grid builder, the solver and the conversion propagate, a grid built
// before the failure staying in place.
#pragma once

#include <memory>
#include <optional>

#include <absl/types/span.h>

#include "platform/geometry/bounding_box.h"
#include "platform/geosciences/horizon.h"
#include "platform/geosciences/horizons_stack.h"
#include "platform/geosciences/implicit_structural_model.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace lithra {

namespace detail {
struct CurvatureSolveReport;
}  // namespace detail
namespace detail {

class StructuralModelBlockImpliciter {
public:
    // box: the block's bounding box, which the grid will cover exactly.
    explicit StructuralModelBlockImpliciter(BoundingBox<3> box);
    // The moved-from block impliciter may only be destroyed.
    StructuralModelBlockImpliciter(StructuralModelBlockImpliciter&& other);
    StructuralModelBlockImpliciter(const StructuralModelBlockImpliciter&) = delete;
    StructuralModelBlockImpliciter& operator=(const StructuralModelBlockImpliciter&) =
        delete;
    ~StructuralModelBlockImpliciter();

    // set_horizon_implicit_value: the value of the horizon's data points.
    void set_horizon_implicit_value(const Horizon<3>& horizon, double value);
    // add_horizon_data_pointset: points of the horizon inside the block, with
    // a weight. The horizon is not checked against any stack.
    void add_horizon_data_pointset(const Horizon<3>& horizon, const PointSet<3>& points,
                                   double weight);
    // add_orientation_pointset: see StructuralModelImpliciter::
    // add_orientation_pointset_in_block (the normals point towards increasing
    // values).
    void add_orientation_pointset(const PointSet<3>& points,
                                  absl::Span<const Vector<3>> normals, double weight);
    index_t nb_data_points() const;
    // align_grid_with: before the first solve, a lattice the grid should
    // keep (typically mesh_vertex_lattice of the mesh the field will be
    // sampled at). The grid is then the lattice itself, its cells merged by
    // the divisor of their count that brings them nearest to the data
    // spacing where they are shorter than it, so that every lattice node
    // (all of them when no cell was merged) is a grid vertex and takes the
    // solved value as it stands. Cells longer than the spacing are kept: the
    // data are fitted on the lattice on which the field will be read. The
    // lattice is ignored when that grid would hold more than twice the cells
    // of the grid the data spacing gives (cells much finer than the spacing
    // that no divisor merges) or more than 10,000,000, and so is a call
    // after the grid was built.
    void align_grid_with(const LightRegularGrid<3>& lattice);
    // set_smoothing: see StructuralModelImpliciter::set_smoothing.
    void set_smoothing(std::optional<double> smoothing);
    // last_report: of the last solve, or null before any.
    const CurvatureSolveReport* last_report() const;
    // field_value: the last solved field at a point, interpolated
    // trilinearly in the grid cell holding it (as the solver reads the field
    // at data points); a point off the grid takes the value at the nearest
    // point of the grid. Exact at grid vertices. Throws QuarzelException
    // before the first successful solve.
    double field_value(const Point<3>& point) const;

    // node_value: the last solved field at the grid vertex lying exactly at
    // the point (every coordinate equal to a grid line position), or none
    // when there is no such vertex or no solved field.
    std::optional<double> node_value(const Point<3>& point) const;

    // build_block_mesh solves the field and returns the tetrahedral solid of
    // the grid (grid vertex v is solid vertex v) carrying it under
    // ImplicitStructuralModel::implicit_attribute_name.
    std::unique_ptr<TetrahedralSolid<3>> build_block_mesh();
    // build_implicit_model solves the field and returns a model with one
    // block (the grid's solid, carrying the field), bounded by the solid's
    // border, with a copy of the stack (same uuids) whose horizons carry
    // their data values.
    ImplicitStructuralModel build_implicit_model(const HorizonsStack<3>& stack);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace detail
}  // namespace lithra
