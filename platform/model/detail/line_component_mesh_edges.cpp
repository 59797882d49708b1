#include "platform/model/detail/line_component_mesh_edges.h"

#include <algorithm>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {

// Finds, per line of a section, the mesh edges running between two unique vertices. It first
// checks both indices. It then walks the mesh vertices tied to the first unique vertex and keeps
// those that belong to lines. For each edge around such a vertex, it tests whether the far end is
// tied to the second unique vertex. Each line's edge list is then sorted and deduplicated.
absl::flat_hash_map<uuid, LineEdges> line_component_mesh_edges(
    const Section& section, const std::array<index_t, 2>& unique_vertices) {
    absl::flat_hash_map<uuid, LineEdges> result;
    for (const index_t u : unique_vertices) {
        // NO_ID passes this check, so a pair with a missing end yields an empty map rather than an
        // exception.
        if (u != NO_ID && u >= section.nb_unique_vertices()) {
            throw QuarzelException(
                "[line_component_mesh_edges] There is no unique vertex ", u,
                " (the section has ", section.nb_unique_vertices(), ").");
        }
    }
    if (unique_vertices[0] == NO_ID || unique_vertices[1] == NO_ID)
        return result;
    for (const auto& cmv : section.component_mesh_vertices(unique_vertices[0])) {
        if (!section.has_line(cmv.component_id))
            continue;
        const auto& mesh = section.line(cmv.component_id).mesh();
        for (const auto& edge_vertex : mesh.edges_around_vertex(cmv.vertex)) {
            // The other end of the edge is local index 1 - vertex_id, so 0 gives 1 and 1 gives 0.
            const index_t other =
                mesh.edge_vertex({edge_vertex.edge_id,
                                  static_cast<local_index_t>(1 - edge_vertex.vertex_id)});
            if (section.unique_vertex({cmv.component_id, other}) == unique_vertices[1]) {
                result[cmv.component_id].push_back(edge_vertex.edge_id);
            }
        }
    }
    // A line tied twice to the first unique vertex (a closed loop) may list
    // an edge twice.
    for (auto& entry : result) {
        auto& edges = entry.second;
        // Sorting before std::unique is needed because unique only drops adjacent duplicates.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }
    return result;
}

}  // namespace detail
}  // namespace lithra
