// edged_curve_impl.h: the data of an EdgedCurve, shared by the curve (reads)
// and its builder (writes).
#pragma once

#include <array>
#include <vector>

#include "platform/mesh/detail/vertex_storage.h"
#include "platform/mesh/edged_curve.h"

namespace lithra {
namespace detail {

template <index_t dimension>
struct EdgedCurveImpl {
    explicit EdgedCurveImpl(VertexStorage<dimension>& mesh_vertices)
        : vertices(mesh_vertices) {}

    // vertices: the curve's own (see mesh.h).
    VertexStorage<dimension>& vertices;
    std::vector<std::array<index_t, 2>> edge_vertices;
    // vertex_edges[v]: the edge ends at v, kept in step with edge_vertices.
    std::vector<EdgesAroundVertex> vertex_edges;
    AttributeManager edge_attributes;

    void copy_from(const EdgedCurveImpl& other) {
        vertices.copy_from(other.vertices);
        edge_vertices = other.edge_vertices;
        vertex_edges = other.vertex_edges;
        edge_attributes.copy(other.edge_attributes);
    }
};

}  // namespace detail
}  // namespace lithra
