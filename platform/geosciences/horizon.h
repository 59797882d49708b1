// horizon.h: Horizon<D>, a geological interface (the top of a layer); in a horizons stack
// it is one iso-value of the implicit field, in a cross-section it groups the lines that
// trace it.
//
//   const Horizon<2>& item = stack.horizon(id);
//   item.id();
//   item.name();
//
// Created and named only through the builder of the collection that owns it
// (HorizonsStackBuilder, CrossSectionBuilder); see platform/model/component.h.
#pragma once

#include "platform/basic/common.h"
#include "platform/model/component.h"
#include "platform/model/component_type.h"

namespace lithra {

template <index_t dimension>
class Horizon final : public Component {
public:
    static ComponentType component_type_static() { return ComponentType{"Horizon"}; }

private:
    friend struct detail::ComponentModifier;
    explicit Horizon(const uuid& id) : Component(id) {}
};

using Horizon2D = Horizon<2>;
using Horizon3D = Horizon<3>;

}  // namespace lithra
