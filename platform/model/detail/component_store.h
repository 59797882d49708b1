// component_store.h: owned model components of one kind, in insertion
// order, found by uuid; the storage behind every component collection.
//
//   detail::ComponentStore<Line<2>> lines;
//   lines.add(detail::ComponentModifier::create<Line<2>>(id));
//   const Line<2>* line = lines.find(id);     // nullptr when absent
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/common.h"
#include "platform/basic/uuid.h"
#include "platform/model/detail/component_modifier.h"

namespace lithra {
namespace detail {

// ComponentStore: owned components in insertion order, found by uuid.
template <typename Component>
struct ComponentStore {
    bool has(const uuid& id) const { return index.contains(id); }
    const Component* find(const uuid& id) const {
        auto found = index.find(id);
        return found == index.end() ? nullptr : components[found->second].get();
    }
    Component* find(const uuid& id) {
        auto found = index.find(id);
        return found == index.end() ? nullptr : components[found->second].get();
    }
    void add(std::unique_ptr<Component> component) {
        index.emplace(component->id(), static_cast<index_t>(components.size()));
        components.push_back(std::move(component));
    }

    std::vector<std::unique_ptr<Component>> components;
    absl::flat_hash_map<uuid, index_t> index;
};

// clone_store appends deep copies (same uuids) of from's components to to.
template <typename Component>
void clone_store(const ComponentStore<Component>& from, ComponentStore<Component>& to) {
    for (const auto& component : from.components) {
        to.add(ComponentModifier::clone(*component));
    }
}

}  // namespace detail
}  // namespace lithra
