// edged_curve.h: a read-only polyline or graph of straight edges in 2D or 3D.
//
//   auto curve = EdgedCurve<2>::create();
//   auto builder = EdgedCurveBuilder<2>::create(*curve);
//   index_t a = builder->create_point(Point<2>{{0, 0}});
//   index_t b = builder->create_point(Point<2>{{1, 0}});
//   index_t e = builder->create_edge(a, b);
//   curve->edge_vertex({e, 1});              // b
//   curve->segment(e).length();              // 1
//
// Edge e runs from its local vertex 0 to its local vertex 1. A vertex may
// have any number of edges (branching graphs are allowed). Queries given an
// index that does not exist throw QuarzelException.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <tuple>

#include <absl/container/inlined_vector.h>
#include <absl/strings/str_cat.h>

#include "platform/basic/attribute_manager.h"
#include "platform/geometry/segment.h"
#include "platform/mesh/mesh.h"

namespace lithra {

// EdgeVertex: local vertex `vertex_id` (0 or 1) of edge `edge_id`.
struct EdgeVertex {
    EdgeVertex() = default;
    EdgeVertex(index_t edge, local_index_t vertex) : edge_id(edge), vertex_id(vertex) {}
    index_t edge_id{NO_ID};
    local_index_t vertex_id{NO_LID};

    auto tie() const { return std::tie(edge_id, vertex_id); }
    std::string string() const {
        return absl::StrCat("(", edge_id, ", ", vertex_id, ")");
    }
    friend bool operator==(const EdgeVertex& a, const EdgeVertex& b) {
        return a.tie() == b.tie();
    }
    friend bool operator!=(const EdgeVertex& a, const EdgeVertex& b) { return !(a == b); }
    friend bool operator<(const EdgeVertex& a, const EdgeVertex& b) {
        return a.tie() < b.tie();
    }
    template <typename H>
    friend H AbslHashValue(H h, const EdgeVertex& record) {
        return H::combine(std::move(h), record.edge_id, record.vertex_id);
    }
};

using EdgesAroundVertex = absl::InlinedVector<EdgeVertex, 2>;

template <index_t dimension>
class EdgedCurveBuilder;
namespace detail {
template <index_t dimension>
struct EdgedCurveImpl;
}  // namespace detail

template <index_t dimension>
class EdgedCurve : public Mesh<dimension> {
public:
    static std::unique_ptr<EdgedCurve> create();
    ~EdgedCurve();

    // clone is a deep copy: points, edges, attributes and id.
    std::unique_ptr<EdgedCurve> clone() const;

    index_t nb_edges() const;
    index_t edge_vertex(const EdgeVertex& edge_vertex) const;
    const std::array<index_t, 2>& edge_vertices(index_t edge) const;
    // segment from the point of local vertex 0 to that of local vertex 1.
    Segment<dimension> segment(index_t edge) const;
    // edges_around_vertex: every edge end at `vertex`, by increasing edge
    // index. O(valence).
    EdgesAroundVertex edges_around_vertex(index_t vertex) const;
    AttributeManager& edge_attribute_manager() const;

private:
    friend class EdgedCurveBuilder<dimension>;
    EdgedCurve();

    std::unique_ptr<detail::EdgedCurveImpl<dimension>> impl_;
};

using EdgedCurve2D = EdgedCurve<2>;
using EdgedCurve3D = EdgedCurve<3>;

}  // namespace lithra
