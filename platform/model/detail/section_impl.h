// section_impl.h: the state of a Section, shared by Section (queries) and
// SectionBuilder (changes).
//
//   detail::SectionImpl impl;
//   impl.boundary.add(surface_id, line_id);      // line bounds surface
//   impl.boundary.owners(line_id);               // the surfaces it bounds
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/geometry/mesh_element.h"
#include "platform/model/corner.h"
#include "platform/model/detail/component_store.h"
#include "platform/model/line.h"
#include "platform/model/surface.h"

namespace lithra {
namespace detail {

// Relation: pairs (owner, item) kept in both directions in insertion order;
// for the boundary relation the owner is the bounded component, for the
// internal relation the embedding surface.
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

struct SectionImpl {
    std::unique_ptr<SectionImpl> clone() const;

    uuid id;
    ComponentStore<Corner<2>> corners;
    ComponentStore<Line<2>> lines;
    ComponentStore<Surface<2>> surfaces;
    Relation boundary;
    Relation internal;
    std::vector<std::vector<ComponentMeshVertex>> unique_vertices;
    absl::flat_hash_map<ComponentMeshVertex, index_t> vertex_to_unique;
};

}  // namespace detail
}  // namespace lithra
