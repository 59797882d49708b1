// brep_impl.h: the state of a BRep, shared by BRep (queries) and BRepBuilder
// (changes).
//
//   detail::BRepImpl impl;
//   impl.boundary.add(block_id, surface_id);     // surface bounds block
//   impl.internal.items(block_id);               // what lies inside the block
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/geometry/mesh_element.h"
#include "platform/model/block.h"
#include "platform/model/corner.h"
#include "platform/model/detail/component_store.h"
#include "platform/model/detail/model_core.h"
#include "platform/model/line.h"
#include "platform/model/surface.h"

namespace lithra {
namespace detail {

inline constexpr ModelNames BREP_NAMES{"BRep", "BRepBuilder", "model"};

struct BRepImpl : ModelCore {
    std::unique_ptr<BRepImpl> clone() const;
    bool has_component(const uuid& component) const {
        return corners.has(component) || lines.has(component) ||
               surfaces.has(component) || blocks.has(component);
    }

    ComponentStore<Corner<3>> corners;
    ComponentStore<Line<3>> lines;
    ComponentStore<Surface<3>> surfaces;
    ComponentStore<Block<3>> blocks;
};

}  // namespace detail
}  // namespace lithra
