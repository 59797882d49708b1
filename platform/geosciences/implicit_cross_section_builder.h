// implicit_cross_section_builder.h: the only way to change an
// ImplicitCrossSection: a CrossSectionBuilder for its components plus its
// horizons stack, horizon values and query trees.
//
//   ImplicitCrossSectionBuilder builder{model};
//   HorizonsStackBuilder<2> stack_builder = builder.horizons_stack_builder();
//   builder.set_horizon_implicit_value(model.horizons_stack().horizon(h), 0.0);
//   builder.reinitialize_implicit_query_trees();   // after writing new values
//
// The builder refers to the model, which must outlive it and the stack
// builders it hands out.
#pragma once

#include "platform/geosciences/cross_section_builder.h"
#include "platform/geosciences/horizons_stack_builder.h"
#include "platform/geosciences/implicit_cross_section.h"

namespace lithra {

class ImplicitCrossSectionBuilder : public CrossSectionBuilder {
public:
    explicit ImplicitCrossSectionBuilder(ImplicitCrossSection& model);

    // horizons_stack_builder: a builder on the model's horizons stack.
    HorizonsStackBuilder<2> horizons_stack_builder();

    // set_horizon_implicit_value sets (or replaces) the iso-value of a
    // horizon of the stack. Throws QuarzelException, changing nothing, when
    // the horizon is not in the stack.
    void set_horizon_implicit_value(const Horizon<2>& horizon, double value);

    // set_surface_mesh is SectionBuilder's, and also drops the surface's
    // query tree. (A surface re-meshed through a plain SectionBuilder on this
    // model needs reinitialize_implicit_query_trees.)
    void set_surface_mesh(const uuid& surface, std::unique_ptr<SurfaceMesh<2>> mesh);

    // reinitialize_implicit_query_trees drops the point-location trees of
    // every surface; implicit_value rebuilds them on demand.
    void reinitialize_implicit_query_trees();

private:
    ImplicitCrossSection& model_;
};

}  // namespace lithra
