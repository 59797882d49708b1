// stratigraphic_unit.h: StratigraphicUnit<D>, a layer between two horizons of a horizons
// stack.
//
//   const StratigraphicUnit<2>& item = stack.stratigraphic_unit(id);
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
class StratigraphicUnit final : public Component {
public:
    static ComponentType component_type_static() { return ComponentType{"StratigraphicUnit"}; }

private:
    friend struct detail::ComponentModifier;
    explicit StratigraphicUnit(const uuid& id) : Component(id) {}
};

using StratigraphicUnit2D = StratigraphicUnit<2>;
using StratigraphicUnit3D = StratigraphicUnit<3>;

}  // namespace lithra
