// edged_curve_builder.h: the only way to change an EdgedCurve.
//
//   auto builder = EdgedCurveBuilder<2>::create(*curve);
//   builder->create_vertices(3);
//   builder->create_edge(0, 1);
//   builder->create_edge(1, 2);
//   auto old_to_new = builder->delete_edges({true, false});   // edge 1 becomes 0
//
// The builder keeps the edges around each vertex and the attribute sizes in
// step after every call. Invalid indices throw QuarzelException before
// anything is changed.
#pragma once

#include <memory>
#include <vector>

#include "platform/mesh/edged_curve.h"
#include "platform/mesh/mesh_builder.h"

namespace lithra {

template <index_t dimension>
class EdgedCurveBuilder : public MeshBuilder<dimension> {
public:
    static std::unique_ptr<EdgedCurveBuilder> create(EdgedCurve<dimension>& curve);

    // create_edge joins two distinct existing vertices, v0 as local vertex 0.
    index_t create_edge(index_t v0, index_t v1);
    // set_edge_vertex moves one end of an edge to another vertex, which must
    // differ from the other end.
    void set_edge_vertex(const EdgeVertex& edge_vertex, index_t vertex);
    // delete_edges removes the edges whose flag is true (one flag per edge)
    // and returns old index -> new index, NO_ID for a deleted edge. Vertices
    // stay, even when left without edges.
    std::vector<index_t> delete_edges(const std::vector<bool>& to_delete);

private:
    explicit EdgedCurveBuilder(EdgedCurve<dimension>& curve);

    void vertices_created() override;
    bool is_isolated(index_t vertex) const override;
    void isolated_vertices_deleted(const std::vector<index_t>& old_to_new) override;

    EdgedCurve<dimension>& curve_;
};

// create_polyline: a new curve through the points in order (edge i joins
// vertices i and i + 1), closed back to the first point when asked.
template <index_t dimension>
std::unique_ptr<EdgedCurve<dimension>> create_polyline(
    const std::vector<Point<dimension>>& points, bool closed = false);

}  // namespace lithra
