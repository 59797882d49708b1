// component_modifier.h: the one door through which model builders create,
// rename, re-mesh and copy components, whose mutators are private so that
// components handed out by a model stay read-only.
//
//   auto line = detail::ComponentModifier::create<Line<2>>(id);
//   detail::ComponentModifier::set_mesh(*line, std::move(curve));
#pragma once

#include <memory>
#include <string>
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
    // clone: same uuid, same name, deep copy of the mesh.
    template <typename Component>
    static std::unique_ptr<Component> clone(const Component& component) {
        return component.clone();
    }
};

}  // namespace detail
}  // namespace lithra
