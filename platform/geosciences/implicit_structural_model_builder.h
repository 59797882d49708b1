// implicit_structural_model_builder.h: the only way to change an
// ImplicitStructuralModel: a StructuralModelBuilder for its components plus
// its horizons stack, horizon values, block fields and query trees.
//
//   ImplicitStructuralModelBuilder builder{model};
//   HorizonsStackBuilder<3> stack_builder = builder.horizons_stack_builder();
//   builder.set_horizon_implicit_value(model.horizons_stack().horizon(h), 0.0);
//   builder.set_implicit_value(model.block(b), vertex, 12.5);
//   builder.reinitialize_implicit_query_trees();
//
// The builder refers to the model, which must outlive it and the stack
// builders it hands out.
#pragma once

#include "platform/geosciences/horizons_stack_builder.h"
#include "platform/geosciences/implicit_structural_model.h"
#include "platform/geosciences/structural_model_builder.h"

namespace lithra {

class ImplicitStructuralModelBuilder : public StructuralModelBuilder {
public:
    explicit ImplicitStructuralModelBuilder(ImplicitStructuralModel& model);

    // set_horizons_stack replaces the model's horizons stack (and forgets
    // the values of horizons no longer in it).
    void set_horizons_stack(HorizonsStack<3>&& stack);
    // horizons_stack_builder: a builder on the model's horizons stack.
    HorizonsStackBuilder<3> horizons_stack_builder();

    // set_horizon_implicit_value sets (or replaces) the iso-value of a
    // horizon of the stack. Throws QuarzelException, changing nothing, when
    // the horizon is not in the stack.
    void set_horizon_implicit_value(const Horizon<3>& horizon, double value);

    // set_implicit_value writes the field at one vertex of a block mesh. The
    // first write on a mesh creates its attribute filled with NaN, so that a
    // vertex never written reads as "no value" rather than as a plausible 0.
    // Throws QuarzelException, changing nothing, when the block is not this
    // model's or the vertex is not one of its mesh.
    void set_implicit_value(const Block<3>& block, index_t vertex, double value);

    // update_block_mesh is BRepBuilder's, and also drops the block's query
    // tree. (A block re-meshed through a plain BRepBuilder on this model
    // needs reinitialize_implicit_query_trees.)
    void update_block_mesh(const uuid& block, std::unique_ptr<SolidMesh<3>> mesh);

    // reinitialize_implicit_query_trees drops the point-location trees of
    // every block; implicit_value rebuilds them on demand.
    void reinitialize_implicit_query_trees();

private:
    ImplicitStructuralModel& model_;
};

}  // namespace lithra
