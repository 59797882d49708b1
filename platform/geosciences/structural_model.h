// structural_model.h: StructuralModel, a geological 3D model: a BRep whose
// surfaces may be grouped into model horizons (the geological interfaces
// they sample).
//
//   StructuralModel model{std::move(brep)};
//   StructuralModelBuilder builder{model};
//   const uuid horizon = builder.add_horizon();
//   builder.add_surface_in_horizon(surface_id, horizon);
//   for (const Surface<3>& surface : model.horizon_surfaces(model.horizon(horizon))) {}
//
// Its horizons (the Horizons<3> part: nb_horizons(), horizons(), horizon())
// are components of this model, distinct from the horizons of the horizons
// stack that an ImplicitStructuralModel adds. Changed only through
// StructuralModelBuilder. Movable; copies through clone().
#pragma once

#include "platform/geosciences/horizons.h"
#include "platform/model/brep.h"

namespace lithra {

class StructuralModelBuilder;

class StructuralModel : public BRep, public Horizons<3> {
public:
    StructuralModel();
    // A structural model made of an explicit boundary representation (as a
    // modeler or a conversion returns it), with no horizon yet.
    explicit StructuralModel(BRep&& brep);
    ~StructuralModel() override;
    StructuralModel(StructuralModel&& other) noexcept;
    StructuralModel& operator=(StructuralModel&& other) noexcept;

    // clone: deep copy of the model, its horizons and their surfaces, with
    // the same uuids.
    StructuralModel clone() const;

    // horizon_surfaces: the surfaces grouped in the horizon, in the order
    // they were added. Throws QuarzelException when the horizon is not this
    // model's.
    ComponentRange<Surface<3>> horizon_surfaces(const Horizon<3>& horizon) const;

protected:
    void copy_structural_model(const StructuralModel& from);

private:
    friend class StructuralModelBuilder;
    // group_surface_in_horizon: see StructuralModelBuilder::add_surface_in_horizon.
    void group_surface_in_horizon(const uuid& surface, const uuid& horizon);
    void forget_surface(const uuid& surface);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
