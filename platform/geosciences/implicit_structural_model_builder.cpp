/*
 * Applies edits to an ImplicitStructuralModel by writing into its impl: it replaces or edits the
 * horizons stack, keeps the per-horizon values in step with that stack, and writes the implicit
 * field on block meshes. It also drops cached per-block query trees when a mesh is replaced, so
 * that the model rebuilds them from the new geometry. Both value setters check their target before
 * writing, so a throw leaves the model unchanged.
 */
#include "platform/geosciences/implicit_structural_model_builder.h"

#include <limits>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/implicit_structural_model_impl.h"

namespace lithra {

ImplicitStructuralModelBuilder::ImplicitStructuralModelBuilder(
    ImplicitStructuralModel& model)
    : StructuralModelBuilder(model), model_(model) {}

void ImplicitStructuralModelBuilder::set_horizons_stack(HorizonsStack<3>&& stack) {
    auto& impl = *model_.impl_;
    impl.stack = std::move(stack);
    // Advancing with it++ inside erase moves the iterator off the element before it is removed, so
    // the loop keeps a valid position. Dropping the values of horizons absent from the new stack
    // keeps horizon_values naming only horizons that the stack holds.
    for (auto it = impl.horizon_values.begin(); it != impl.horizon_values.end();) {
        if (impl.stack.has_horizon(it->first)) {
            ++it;
        } else {
            impl.horizon_values.erase(it++);
        }
    }
}

HorizonsStackBuilder<3> ImplicitStructuralModelBuilder::horizons_stack_builder() {
    return HorizonsStackBuilder<3>{model_.impl_->stack};
}

void ImplicitStructuralModelBuilder::set_horizon_implicit_value(const Horizon<3>& horizon,
                                                                double value) {
    if (!model_.impl_->stack.has_horizon(horizon.id())) {
        throw QuarzelException(
            "[ImplicitStructuralModelBuilder::set_horizon_implicit_value] The horizons "
            "stack has no horizon with uuid ",
            horizon.id().string(), ".");
    }
    // operator[] inserts or overwrites, so a second call for the same horizon replaces the earlier
    // value rather than failing.
    model_.impl_->horizon_values[horizon.id()] = value;
}

void ImplicitStructuralModelBuilder::set_implicit_value(const Block<3>& block,
                                                        index_t vertex, double value) {
    if (!model_.has_block(block.id())) {
        throw QuarzelException(
            "[ImplicitStructuralModelBuilder::set_implicit_value] The model has no block "
            "with uuid ",
            block.id().string(), ".");
    }
    // The mesh is taken from the model's own block found by id, not from the argument, so the
    // field is always written on this model's mesh.
    const auto& mesh = model_.block(block.id()).mesh();
    if (vertex >= mesh.nb_vertices()) {
        throw QuarzelException(
            "[ImplicitStructuralModelBuilder::set_implicit_value] The block mesh has no "
            "vertex ",
            vertex, " (it has ", mesh.nb_vertices(), ").");
    }
    // The first write on a mesh creates the attribute. Later writes find it by name, so values
    // already written at other vertices persist.
    mesh.vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, double>(
            ImplicitStructuralModel::implicit_attribute_name,
            std::numeric_limits<double>::quiet_NaN(), {true, false})
        ->set_value(vertex, value);
}

void ImplicitStructuralModelBuilder::update_block_mesh(
    const uuid& block, std::unique_ptr<SolidMesh<3>> mesh) {
    StructuralModelBuilder::update_block_mesh(block, std::move(mesh));
    // The base class swaps the mesh first. Erasing the tree afterwards makes the next
    // implicit_value rebuild it from the new mesh. Erasing a block that has no tree yet does
    // nothing.
    model_.impl_->trees.erase(block);
}

void ImplicitStructuralModelBuilder::reinitialize_implicit_query_trees() {
    model_.impl_->trees.clear();
}

}  // namespace lithra
