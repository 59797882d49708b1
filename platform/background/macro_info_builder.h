// macro_info_builder.h: how macro records are attached to a background
// mesh's vertices and edges (see macro_info.h).
//
//   BackgroundSurfaceBuilder builder{surface};      // a MacroInfoBuilder2D
//   builder.add_macro_vertex_info(corners_id, 2, 2);        // corner 2 is vertex 2
//   builder.add_macro_edge_info(sides_id, 0, {{side_edge}});  // side 0 is that edge
//
// Adding a record that is already there changes nothing. Indices that do
// not exist in the mesh throw QuarzelException before anything changes.
#pragma once

#include <absl/types/span.h>

#include "platform/background/macro_info.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {

// MacroInfoBuilder is instantiated for dimension 2.
template <index_t dimension>
class MacroInfoBuilder {
public:
    virtual ~MacroInfoBuilder() = default;

    // add_macro_vertex_info: mesh vertex `vertex` stands for vertex
    // `component_vertex` of the component `component_id`.
    void add_macro_vertex_info(const uuid& component_id, index_t component_vertex,
                               index_t vertex);

protected:
    explicit MacroInfoBuilder(MacroInfo<dimension>& macro_info);

    MacroInfo<dimension>& macro_info_;
};

class MacroInfoBuilder2D : public MacroInfoBuilder<2> {
public:
    // add_macro_edge_info: the mesh edges `edges` (indices of the mesh's
    // edges()) together stand for edge `component_edge` of the component
    // `component_id`; each gets the record.
    void add_macro_edge_info(const uuid& component_id, index_t component_edge,
                             absl::Span<const index_t> edges);

protected:
    MacroInfoBuilder2D(MacroInfo<2>& macro_info, const SurfaceMesh<2>& mesh);

private:
    const SurfaceMesh<2>& mesh_;
};

}  // namespace lithra
