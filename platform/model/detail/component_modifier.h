// component_modifier.h: the one door through which model builders create,
// rename, re-mesh and copy components, whose mutators are private so that
// components handed out by a model stay read-only.
//
//   auto line = detail::ComponentModifier::create<Line<2>>(id);
//   detail::ComponentModifier::set_mesh(*line, std::move(curve));
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/basic/uuid.h"

namespace lithra {
namespace detail {

struct ComponentModifier {
    template <typename Component>
    static std::unique_ptr<Component> create(const uuid& id) {
        return std::unique_ptr<Component>(new Component(id));
    }
    template <typename Component>
    static void set_name(Component& component, std::string name) {
        component.set_name(std::move(name));
    }
    template <typename Component, typename Mesh>
    static void set_mesh(Component& component, std::unique_ptr<Mesh> mesh) {
        component.set_mesh(std::move(mesh));
    }
    // clone: same uuid, same name, deep copy of the mesh if it has one.
    template <typename Component>
    static std::unique_ptr<Component> clone(const Component& component) {
        auto copy = create<Component>(component.id());
        copy->set_name(std::string(component.name()));
        if constexpr (has_mesh<Component>(0)) {
            copy->set_mesh(component.mesh().clone());
        }
        return copy;
    }

private:
    template <typename Component>
    static constexpr auto has_mesh(int) -> decltype(std::declval<Component>().mesh(), bool()) {
        return true;
    }
    template <typename Component>
    static constexpr bool has_mesh(...) {
        return false;
    }
};

}  // namespace detail
}  // namespace lithra
