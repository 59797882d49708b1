// line_component_mesh_edges.h: the edges of line meshes that join two unique
// vertices of a section, per line.
//
//   auto edges = detail::line_component_mesh_edges(section, {u1, u2});
//   for (const auto& entry : edges) {
//       const Line<2>& line = section.line(entry.first);
//       index_t first_edge = entry.second[0];
//   }
//
// Surface-mesh code uses it to learn which lines run along a border edge of
// a surface mesh: the edge's two ends give u1 and u2.
#pragma once

#include <array>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "platform/model/section.h"

namespace lithra {
namespace detail {

using LineEdges = absl::InlinedVector<index_t, 1>;

// line_component_mesh_edges: for each line whose mesh has an edge with one
// end tied to unique_vertices[0] and the other to unique_vertices[1] (in
// either direction), the uuid of the line and those edges by increasing
// index. Empty when an index is NO_ID or no line joins the two. Throws
// QuarzelException when an index is neither NO_ID nor a unique vertex of the
// section. O(number of mesh vertices tied to the first unique vertex, times
// their valence).
absl::flat_hash_map<uuid, LineEdges> line_component_mesh_edges(
    const Section& section, const std::array<index_t, 2>& unique_vertices);

}  // namespace detail
}  // namespace lithra
