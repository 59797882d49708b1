// macro_info.h: macro information of a background mesh: which elements of
// other meshes (components) each of its vertices and edges stands for.
//
//   for (const MeshVertex& record : surface.component_vertices(v)) { ... }
//   for (const MeshEdge& record : surface.component_edges(e)) { ... }
//   surface.incident_component_edges(v);   // records of the edges at v
//
// A record names a component by its uuid and one of its vertices or edges
// by index: (corners uuid, corner 2), (curve uuid, curve edge 7). Records
// are added through MacroInfoBuilder (macro_info_builder.h) and by the
// background mesh's inserter, which keeps them on the pieces of split edges.
// Each list holds a record at most once, in the order records were added.
//
// The lists are returned by reference: a reference stays valid until the
// mesh or its macro information next changes.
#pragma once

#include <array>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "platform/geometry/mesh_element.h"

namespace lithra {

template <index_t dimension>
class MacroInfoBuilder;
class MacroInfoBuilder2D;
class BackgroundSurfaceInserter;

using MacroVertexRecords = absl::InlinedVector<MeshVertex, 1>;
using MacroEdgeRecords = absl::InlinedVector<MeshEdge, 1>;

// MacroInfo is instantiated for dimension 2.
template <index_t dimension>
class MacroInfo {
public:
    MacroInfo(const MacroInfo&) = delete;
    MacroInfo& operator=(const MacroInfo&) = delete;

    // component_vertices: the records of a mesh vertex. Throws
    // QuarzelException for a vertex that does not exist.
    const MacroVertexRecords& component_vertices(index_t vertex) const;
    // component_edges: the records of a mesh edge (edge index of the mesh's
    // edges()). Throws QuarzelException for an edge that does not exist.
    const MacroEdgeRecords& component_edges(index_t edge) const;
    // incident_component_edges: the records of every mesh edge that has the
    // vertex as an end, each once. Throws QuarzelException for a vertex that
    // does not exist.
    const MacroEdgeRecords& incident_component_edges(index_t vertex) const;

protected:
    MacroInfo() = default;
    ~MacroInfo() = default;
    MacroInfo(MacroInfo&&) = default;
    MacroInfo& operator=(MacroInfo&&) = default;

    void copy_macro_info(const MacroInfo& from);
    // resize_macro_info: one list per vertex and per edge; new lists empty.
    void resize_macro_info(index_t nb_vertices, index_t nb_edges);
    void add_vertex_record(index_t vertex, const MeshVertex& record);
    // add_edge_record also adds the record to both ends' incident lists.
    void add_edge_record(index_t edge, const std::array<index_t, 2>& ends,
                         const MeshEdge& record);

private:
    friend class MacroInfoBuilder<dimension>;
    friend class MacroInfoBuilder2D;
    friend class BackgroundSurfaceInserter;

    std::vector<MacroVertexRecords> vertex_records_;
    std::vector<MacroEdgeRecords> edge_records_;
    std::vector<MacroEdgeRecords> incident_edge_records_;
};

}  // namespace lithra
