/*
 * Implements the mutating side of ImplicitCrossSection through its Impl: hands out stack builders,
 * records iso-values by horizon uuid, and keeps the query-tree cache in step with mesh changes,
 * per surface or all at once.
 */
#include "platform/geosciences/implicit_cross_section_builder.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/implicit_cross_section_impl.h"

namespace lithra {

ImplicitCrossSectionBuilder::ImplicitCrossSectionBuilder(ImplicitCrossSection& model)
    : CrossSectionBuilder(model), model_(model) {}

HorizonsStackBuilder<2> ImplicitCrossSectionBuilder::horizons_stack_builder() {
    return HorizonsStackBuilder<2>{model_.impl_->stack};
}

void ImplicitCrossSectionBuilder::set_horizon_implicit_value(const Horizon<2>& horizon,
                                                             double value) {
    if (!model_.impl_->stack.has_horizon(horizon.id())) {
        throw QuarzelException(
            "[ImplicitCrossSectionBuilder::set_horizon_implicit_value] "
            "The horizons stack has no horizon with uuid ",
            horizon.id().string(), ".");
    }
    // Setting again for the same horizon overwrites the earlier value.
    model_.impl_->horizon_values[horizon.id()] = value;
}

void ImplicitCrossSectionBuilder::set_surface_mesh(const uuid& surface,
                                                   std::unique_ptr<SurfaceMesh<2>> mesh) {
    CrossSectionBuilder::set_surface_mesh(surface, std::move(mesh));
    // Dropping the entry after the mesh is replaced makes the next implicit_value build a locator
    // on the new mesh.
    model_.impl_->trees.erase(surface);
}

void ImplicitCrossSectionBuilder::reinitialize_implicit_query_trees() {
    model_.impl_->trees.clear();
}

}  // namespace lithra
