// relation.h: a relation between model components, kept in both directions
// in insertion order; the storage behind boundary/incidence and
// internal/embedding queries of every model.
//
//   detail::Relation boundary;
//   boundary.add(surface_id, line_id);      // line bounds surface
//   boundary.owners(line_id);               // the surfaces it bounds
#pragma once

#include <algorithm>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/uuid.h"

namespace lithra {
namespace detail {

// Relation: pairs (owner, item) kept in both directions in insertion order;
// for the boundary relation the owner is the bounded component, for the
// internal relation the embedding component.
struct Relation {
    // add returns false when the pair was already there.
    bool add(const uuid& owner, const uuid& item) {
        if (has(owner, item))
            return false;
        items_of[owner].push_back(item);
        owners_of[item].push_back(owner);
        return true;
    }
    bool has(const uuid& owner, const uuid& item) const {
        auto found = items_of.find(owner);
        if (found == items_of.end())
            return false;
        for (const auto& id : found->second) {
            if (id == item)
                return true;
        }
        return false;
    }
    // remove drops every pair in which the component takes part, either way.
    void remove(const uuid& component) {
        const auto drop = [&](absl::flat_hash_map<uuid, std::vector<uuid>>& table,
                              absl::flat_hash_map<uuid, std::vector<uuid>>& reverse) {
            auto found = table.find(component);
            if (found == table.end())
                return;
            for (const auto& other : found->second) {
                auto& list = reverse[other];
                list.erase(std::remove(list.begin(), list.end(), component), list.end());
                if (list.empty())
                    reverse.erase(other);
            }
            table.erase(found);
        };
        drop(items_of, owners_of);
        drop(owners_of, items_of);
    }
    const std::vector<uuid>& items(const uuid& owner) const {
        return get(items_of, owner);
    }
    const std::vector<uuid>& owners(const uuid& item) const {
        return get(owners_of, item);
    }

    absl::flat_hash_map<uuid, std::vector<uuid>> items_of;
    absl::flat_hash_map<uuid, std::vector<uuid>> owners_of;

private:
    static const std::vector<uuid>& get(
        const absl::flat_hash_map<uuid, std::vector<uuid>>& table, const uuid& id) {
        static const std::vector<uuid> none;
        auto found = table.find(id);
        return found == table.end() ? none : found->second;
    }
};

}  // namespace detail
}  // namespace lithra
