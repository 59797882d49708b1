/*
 * Wraps BRepBuilder and HorizonsBuilder<3> around one StructuralModel and adds the two operations
 * that touch both surfaces and horizons, so that the model's surface-to-horizon grouping stays in
 * step with its components.
 */
#include "platform/geosciences/structural_model_builder.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {

StructuralModelBuilder::StructuralModelBuilder(StructuralModel& model)
    : BRepBuilder(model), HorizonsBuilder<3>(model), model_(model) {}

void StructuralModelBuilder::add_surface_in_horizon(const uuid& surface,
                                                    const uuid& horizon) {
    // Both uuids are checked before anything is grouped, so a bad argument throws and leaves the
    // model unchanged.
    if (!model_.has_surface(surface)) {
        throw QuarzelException(
            "[StructuralModelBuilder::add_surface_in_horizon] The model has no surface "
            "with uuid ",
            surface.string(), ".");
    }
    if (!model_.has_horizon(horizon)) {
        throw QuarzelException(
            "[StructuralModelBuilder::add_surface_in_horizon] The model has no horizon "
            "with uuid ",
            horizon.string(), ".");
    }
    model_.group_surface_in_horizon(surface, horizon);
}

void StructuralModelBuilder::remove_surface(const uuid& surface) {
    // The surface is removed through BRepBuilder first, and only then does the model drop its
    // horizon grouping.
    BRepBuilder::remove_surface(surface);
    model_.forget_surface(surface);
}

}  // namespace lithra
