/*
 * Changes an EdgedCurve through its impl and keeps three stores in step: the two ends of each
 * edge, the edge attributes with one element per edge, and for each vertex the sorted list of edge
 * ends that touch it. MeshBuilder creates vertices and deletes isolated ones, then calls the three
 * private overrides here. The edge calls check every index before their first write, so a throw
 * leaves the curve unchanged.
 */
#include "platform/mesh/edged_curve_builder.h"

#include <algorithm>

#include "platform/mesh/detail/edged_curve_impl.h"
#include "platform/mesh/detail/renumbering.h"

namespace lithra {

namespace {

// Rebuilds every vertex list from scratch. Edges are walked in increasing index, with local vertex
// 0 before 1, so each list is appended in (edge, local) order, which is the order
// edges_around_vertex promises.
template <index_t dimension>
void rebuild_vertex_edges(detail::EdgedCurveImpl<dimension>& impl) {
    impl.vertex_edges.assign(impl.vertices.nb(), {});
    for (index_t e = 0; e < impl.edge_vertices.size(); ++e) {
        for (local_index_t k = 0; k < 2; ++k) {
            impl.vertex_edges[impl.edge_vertices[e][k]].push_back({e, k});
        }
    }
}

}  // namespace

template <index_t dimension>
std::unique_ptr<EdgedCurveBuilder<dimension>> EdgedCurveBuilder<dimension>::create(
    EdgedCurve<dimension>& curve) {
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<EdgedCurveBuilder>(new EdgedCurveBuilder(curve));
}

template <index_t dimension>
EdgedCurveBuilder<dimension>::EdgedCurveBuilder(EdgedCurve<dimension>& curve)
    : MeshBuilder<dimension>(curve, "EdgedCurveBuilder"), curve_(curve) {}

template <index_t dimension>
void EdgedCurveBuilder<dimension>::vertices_created() {
    // Runs after vertices are added. resize keeps the existing lists and gives each new vertex an
    // empty one, so the lists can always be indexed by vertex.
    curve_.impl_->vertex_edges.resize(curve_.impl_->vertices.nb());
}

template <index_t dimension>
bool EdgedCurveBuilder<dimension>::is_isolated(index_t vertex) const {
    return curve_.impl_->vertex_edges[vertex].empty();
}

template <index_t dimension>
void EdgedCurveBuilder<dimension>::isolated_vertices_deleted(
    const std::vector<index_t>& old_to_new) {
    auto& impl = *curve_.impl_;
    // Edge ends are renumbered through old_to_new. For example, with {0, NO_ID, NO_ID, 1} edge (3,
    // 0) becomes (1, 0). The per-vertex lists are then compacted with the same map.
    for (auto& ends : impl.edge_vertices) {
        for (auto& vertex : ends)
            vertex = old_to_new[vertex];
    }
    detail::compact(impl.vertex_edges, old_to_new);
}

template <index_t dimension>
index_t EdgedCurveBuilder<dimension>::create_edge(index_t v0, index_t v1) {
    auto& impl = *curve_.impl_;
    detail::check_index(v0, curve_.nb_vertices(), "EdgedCurveBuilder::create_edge",
                        "vertex");
    detail::check_index(v1, curve_.nb_vertices(), "EdgedCurveBuilder::create_edge",
                        "vertex");
    if (v0 == v1) {
        throw QuarzelException(
            "[EdgedCurveBuilder::create_edge] An edge cannot join vertex ", v0,
            " to itself.");
    }
    // The new edge takes the next index, which is larger than any stored one, so appending its two
    // ends keeps every vertex list sorted without a search.
    const index_t edge = curve_.nb_edges();
    impl.edge_vertices.push_back({v0, v1});
    impl.vertex_edges[v0].push_back({edge, 0});
    impl.vertex_edges[v1].push_back({edge, 1});
    impl.edge_attributes.resize(edge + 1);
    return edge;
}

template <index_t dimension>
void EdgedCurveBuilder<dimension>::set_edge_vertex(const EdgeVertex& edge_vertex,
                                                   index_t vertex) {
    auto& impl = *curve_.impl_;
    detail::check_index(edge_vertex.edge_id, curve_.nb_edges(),
                        "EdgedCurveBuilder::set_edge_vertex", "edge");
    detail::check_index(edge_vertex.vertex_id, 2, "EdgedCurveBuilder::set_edge_vertex",
                        "local vertex");
    detail::check_index(vertex, curve_.nb_vertices(),
                        "EdgedCurveBuilder::set_edge_vertex", "vertex");
    auto& ends = impl.edge_vertices[edge_vertex.edge_id];
    // After the checks vertex_id is 0 or 1, so 1 - vertex_id is the other end; moving this end
    // onto it would make a loop.
    if (ends[1 - edge_vertex.vertex_id] == vertex) {
        throw QuarzelException("[EdgedCurveBuilder::set_edge_vertex] Edge ",
                               edge_vertex.edge_id, " would join vertex ", vertex,
                               " to itself.");
    }
    auto& old_list = impl.vertex_edges[ends[edge_vertex.vertex_id]];
    // The invariant puts the current end in its old vertex's list. It is removed before ends
    // changes, then reinserted at its sorted (edge, local) place. For example, moving {2, 1} to
    // vertex 0 turns {{0, 0}} into {{0, 0}, {2, 1}}.
    old_list.erase(std::find(old_list.begin(), old_list.end(), edge_vertex));
    ends[edge_vertex.vertex_id] = vertex;
    auto& new_list = impl.vertex_edges[vertex];
    new_list.insert(std::lower_bound(new_list.begin(), new_list.end(), edge_vertex),
                    edge_vertex);
}

template <index_t dimension>
std::vector<index_t> EdgedCurveBuilder<dimension>::delete_edges(
    const std::vector<bool>& to_delete) {
    auto& impl = *curve_.impl_;
    index_t nb_kept;
    auto old_to_new = detail::old_to_new_from_flags(to_delete, curve_.nb_edges(),
                                                    "EdgedCurveBuilder::delete_edges",
                                                    "edges", nb_kept);
    // Deleting shifts every later edge index, so the vertex lists are rebuilt from the compacted
    // ends instead of being patched one by one. Vertex indices do not change.
    detail::compact(impl.edge_vertices, old_to_new);
    impl.edge_attributes.delete_elements(to_delete);
    rebuild_vertex_edges(impl);
    return old_to_new;
}

template class EdgedCurveBuilder<2>;
template class EdgedCurveBuilder<3>;

template <index_t dimension>
std::unique_ptr<EdgedCurve<dimension>> create_polyline(
    const std::vector<Point<dimension>>& points, bool closed) {
    auto curve = EdgedCurve<dimension>::create();
    auto builder = EdgedCurveBuilder<dimension>::create(*curve);
    // The points become vertices in order, so the edge made at step v joins the vertices from
    // points v and v + 1; with fewer than two points no edge is made.
    for (const auto& point : points)
        builder->create_point(point);
    const auto nb = static_cast<index_t>(points.size());
    for (index_t v = 0; v + 1 < nb; ++v)
        builder->create_edge(v, v + 1);
    // Closing needs three points. With two, the extra edge would repeat 0-1 backwards, and with
    // one, create_edge would reject a loop from vertex 0 to itself.
    if (closed && nb > 2)
        builder->create_edge(nb - 1, 0);
    return curve;
}

template std::unique_ptr<EdgedCurve<2>> create_polyline(const std::vector<Point<2>>&,
                                                        bool);
template std::unique_ptr<EdgedCurve<3>> create_polyline(const std::vector<Point<3>>&,
                                                        bool);

}  // namespace lithra
