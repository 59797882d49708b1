/*
 * Checks background-mesh indices, then passes component records to the MacroInfo the builder was
 * built on, which it reaches as a friend through the held reference. The 2D edge path checks every
 * edge of the span before it records any, so a bad index throws with the MacroInfo unchanged. Each
 * edge record goes in with that edge's two end vertices from the mesh's edges(), so
 * add_edge_record can also fill the incident lists of both ends.
 */
#include "platform/background/macro_info_builder.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {

template <index_t dimension>
MacroInfoBuilder<dimension>::MacroInfoBuilder(MacroInfo<dimension>& macro_info)
    : macro_info_(macro_info) {}

template <index_t dimension>
void MacroInfoBuilder<dimension>::add_macro_vertex_info(const uuid& component_id,
                                                        index_t component_vertex,
                                                        index_t vertex) {
    // The vertex count is the number of record lists, so a vertex is valid only once
    // resize_macro_info has made a list for it.
    const auto nb_vertices = static_cast<index_t>(macro_info_.vertex_records_.size());
    if (vertex >= nb_vertices) {
        throw QuarzelException("[MacroInfoBuilder::add_macro_vertex_info] The vertex ",
                               vertex,
                               " does not exist in the background mesh, which has ",
                               nb_vertices, " vertices.");
    }
    macro_info_.add_vertex_record(vertex, MeshVertex{component_id, component_vertex});
}

// Only dimension 2 is instantiated here.
template class MacroInfoBuilder<2>;

MacroInfoBuilder2D::MacroInfoBuilder2D(MacroInfo<2>& macro_info,
                                       const SurfaceMesh<2>& mesh)
    : MacroInfoBuilder<2>(macro_info), mesh_(mesh) {}

void MacroInfoBuilder2D::add_macro_edge_info(const uuid& component_id,
                                             index_t component_edge,
                                             absl::Span<const index_t> edges) {
    const index_t nb_edges = mesh_.edges().nb_edges();
    // Validation pass: with edges {3, 12} on a mesh of 10 edges, this throws on 12 before edge 3
    // gets its record.
    for (const index_t edge : edges) {
        if (edge >= nb_edges) {
            throw QuarzelException("[MacroInfoBuilder2D::add_macro_edge_info] The edge ",
                                   edge,
                                   " does not exist in the background mesh, which has ",
                                   nb_edges, " edges.");
        }
    }
    for (const index_t edge : edges) {
        macro_info_.add_edge_record(edge, mesh_.edges().edge_vertices(edge),
                                    MeshEdge{component_id, component_edge});
    }
}

}  // namespace lithra
