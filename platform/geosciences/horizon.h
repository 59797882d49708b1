// horizon.h: Horizon<D>, a geological interface (the top of a layer); in a horizons stack
// it is one iso-value of the implicit field, in a cross-section it groups the lines that
// trace it.
//
//   const Horizon<2>& item = stack.horizon(id);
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
class Horizon {
public:
    ~Horizon();
    // Forbids copies that would share a uuid by accident: collections copy
    // components through clone().
    Horizon(const Horizon&) = delete;
    Horizon& operator=(const Horizon&) = delete;

    static ComponentType component_type_static() { return ComponentType{"Horizon"}; }
    const uuid& id() const;
    absl::string_view name() const;

private:
    friend struct detail::ComponentModifier;
    explicit Horizon(const uuid& id);
    void set_name(std::string name);
    std::unique_ptr<Horizon> clone() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using Horizon2D = Horizon<2>;
using Horizon3D = Horizon<3>;

}  // namespace lithra
