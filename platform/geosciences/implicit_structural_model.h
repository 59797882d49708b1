// implicit_structural_model.h: ImplicitStructuralModel, a StructuralModel
// whose block meshes carry an implicit field (a double per vertex, the
// attribute named implicit_attribute_name), with a horizons stack whose
// horizons are iso-values of that field.
//
//   ImplicitStructuralModel model{std::move(structural_model)};
//   ImplicitStructuralModelBuilder builder{model};
//   auto stack_builder = builder.horizons_stack_builder();
//   const uuid h = stack_builder.add_horizon();
//   builder.set_horizon_implicit_value(model.horizons_stack().horizon(h), 10.0);
//   builder.set_implicit_value(model.block(b), vertex, 3.5);
//   absl::optional<double> value = model.implicit_value(model.block(b), Point<3>{{x, y,
//   z}});
//
// implicit_value locates the point exactly in the block's tetrahedra through
// a query tree built on first use for each block and kept until
// ImplicitStructuralModelBuilder::reinitialize_implicit_query_trees or until
// that builder gives the block another mesh. Building the tree is a const
// operation with a cache, so, like every model, an ImplicitStructuralModel is
// used by one thread at a time. Changed only through
// ImplicitStructuralModelBuilder. Movable; copies through clone().
#pragma once

#include <absl/strings/string_view.h>
#include <absl/types/optional.h>

#include "platform/geosciences/horizons_stack.h"
#include "platform/geosciences/structural_model.h"

namespace lithra {

class ImplicitStructuralModelBuilder;

class ImplicitStructuralModel : public StructuralModel {
public:
    // implicit_attribute_name: the double vertex attribute of the block
    // meshes (and of computation grids) that holds the implicit field.
    static constexpr absl::string_view implicit_attribute_name = "implicit_value";

    // The horizons stack starts empty and no horizon has a value.
    explicit ImplicitStructuralModel(StructuralModel&& structural_model);
    ~ImplicitStructuralModel() override;
    ImplicitStructuralModel(ImplicitStructuralModel&& other) noexcept;
    ImplicitStructuralModel& operator=(ImplicitStructuralModel&& other) noexcept;

    // clone: deep copy (meshes with their attributes, stack, horizon values),
    // same uuids; query trees are rebuilt on demand.
    ImplicitStructuralModel clone() const;

    const StructuralModel& structural_model() const { return *this; }
    const HorizonsStack<3>& horizons_stack() const;

    // horizon_implicit_value: the iso-value of a horizon of the stack, none
    // when it has not been set.
    absl::optional<double> horizon_implicit_value(const Horizon<3>& horizon) const;

    // implicit_value: the field at a point of a block of this model, linear
    // in each tetrahedron. A point on a vertex takes the vertex value, on an
    // edge or a facet the value interpolated between the ends of that edge or
    // the corners of that facet only, so that the tetrahedra sharing them
    // agree; where several tetrahedra hold the point the one of smallest index
    // gives the value. None when no tetrahedron holds the point or the mesh
    // has no implicit attribute. Throws QuarzelException when the block is not
    // this model's or the attribute does not hold doubles.
    absl::optional<double> implicit_value(const Block<3>& block,
                                          const Point<3>& point) const;

private:
    friend class ImplicitStructuralModelBuilder;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
