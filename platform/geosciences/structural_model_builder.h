// structural_model_builder.h: the only way to change a StructuralModel: a
// BRepBuilder for its components plus its horizons.
//
//   StructuralModelBuilder builder{model};
//   const uuid horizon = builder.add_horizon();
//   builder.set_horizon_name(horizon, "top reservoir");
//   builder.add_surface_in_horizon(surface, horizon);
//
// Arguments are checked as in BRepBuilder: a uuid naming nothing of the
// expected kind throws QuarzelException before any change. The builder
// refers to the model, which must outlive it.
#pragma once

#include "platform/geosciences/structural_model.h"
#include "platform/model/brep_builder.h"

namespace lithra {

class StructuralModelBuilder : public BRepBuilder, public HorizonsBuilder<3> {
public:
    explicit StructuralModelBuilder(StructuralModel& model);

    // add_surface_in_horizon groups the surface in the horizon; a surface
    // belongs to at most one horizon, so an earlier grouping is replaced.
    void add_surface_in_horizon(const uuid& surface, const uuid& horizon);

    // remove_surface is BRepBuilder's, and also ungroups the surface from
    // its horizon.
    void remove_surface(const uuid& surface);

private:
    StructuralModel& model_;
};

}  // namespace lithra
