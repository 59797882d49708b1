// stratigraphic_unit.h: StratigraphicUnit<D>, a layer between two horizons of a horizons
// stack.
//
//   const StratigraphicUnit<2>& item = stack.stratigraphic_unit(id);
//   item.id();
//   item.name();
//
// Created and named only through the builder of the collection that owns it
// (HorizonsStackBuilder, CrossSectionBuilder); what a collection hands out is
// read-only.
#pragma once

#include <memory>
#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"
#include "platform/basic/uuid.h"
#include "platform/model/component_type.h"

namespace lithra {
namespace detail {
struct ComponentModifier;
}  // namespace detail

template <index_t dimension>
class StratigraphicUnit {
public:
    ~StratigraphicUnit();
    // Forbids copies that would share a uuid by accident: collections copy
    // components through clone().
    StratigraphicUnit(const StratigraphicUnit&) = delete;
    StratigraphicUnit& operator=(const StratigraphicUnit&) = delete;

    static ComponentType component_type_static() {
        return ComponentType{"StratigraphicUnit"};
    }
    const uuid& id() const;
    absl::string_view name() const;

private:
    friend struct detail::ComponentModifier;
    explicit StratigraphicUnit(const uuid& id);
    void set_name(std::string name);
    std::unique_ptr<StratigraphicUnit> clone() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using StratigraphicUnit2D = StratigraphicUnit<2>;
using StratigraphicUnit3D = StratigraphicUnit<3>;

}  // namespace lithra
