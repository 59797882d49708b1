// common.h: index types and "none" constants shared by every module.
//
//   index_t v = mesh.polygon_vertex({p, 0});
//   if (v == NO_ID) { ... }
#pragma once

#include <cstdint>
#include <limits>

namespace lithra {

// index_t is the index of a vertex, edge, polygon, polyhedron or grid cell.
using index_t = std::uint32_t;
// local_index_t is a vertex or facet index inside one element.
using local_index_t = std::uint8_t;

// NO_ID marks an absent element index (all bits set).
inline constexpr index_t NO_ID = std::numeric_limits<index_t>::max();
// NO_LID marks an absent local index.
inline constexpr local_index_t NO_LID = std::numeric_limits<local_index_t>::max();

}  // namespace lithra
