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
#include "platform/model/detail/relation.h"
#include "platform/model/line.h"
#include "platform/model/surface.h"

namespace lithra {
namespace detail {

struct BRepImpl {
    std::unique_ptr<BRepImpl> clone() const;

    uuid id;
    ComponentStore<Corner<3>> corners;
    ComponentStore<Line<3>> lines;
    ComponentStore<Surface<3>> surfaces;
    ComponentStore<Block<3>> blocks;
    // boundary: owner is the bounded component (line of a corner, surface of
    // a line, block of a surface); internal: owner is the embedding surface
    // or block.
    Relation boundary;
    Relation internal;
    std::vector<std::vector<ComponentMeshVertex>> unique_vertices;
    absl::flat_hash_map<ComponentMeshVertex, index_t> vertex_to_unique;
};

}  // namespace detail
}  // namespace lithra
