/*
 * Implements the read-only queries of SurfaceMesh over a privately owned SurfaceMeshImpl. The impl
 * holds flat per-slot arrays (polygon vertices, adjacents and stored edges) addressed through the
 * polygon offsets, one stored polygon vertex per vertex, and the edge table. Each query first
 * range-checks its polygon, local index or vertex, which throws on a bad index. It then reads the
 * impl arrays, moving within a polygon through the impl's next and previous. Fan queries all start
 * from the stored polygon vertex and walk the impl's fan, so they see only what the builder has
 * linked.
 */
#include "platform/mesh/surface_mesh.h"

#include <algorithm>

#include "platform/mesh/detail/surface_mesh_impl.h"

namespace lithra {

namespace {

template <index_t dimension>
void check_polygon(const detail::SurfaceMeshImpl<dimension>& impl, index_t polygon,
                   const char* where) {
    detail::check_index(polygon, impl.nb_polygons(), where, "polygon");
}

// The polygon is checked before the local index because nb_polygon_vertices(polygon) is only
// meaningful for an existing polygon.
template <index_t dimension>
void check_local(const detail::SurfaceMeshImpl<dimension>& impl, index_t polygon,
                 local_index_t local, const char* where, const char* what) {
    detail::check_index(polygon, impl.nb_polygons(), where, "polygon");
    detail::check_index(local, impl.nb_polygon_vertices(polygon), where, what);
}

}  // namespace

// The Mesh base is constructed before impl_, so this->vertices() already exists when it is handed
// to the impl, which keeps it to read points.
template <index_t dimension>
SurfaceMesh<dimension>::SurfaceMesh(bool triangles_only)
    : Mesh<dimension>("SurfaceMesh::point"),
      impl_(new detail::SurfaceMeshImpl<dimension>(triangles_only, this->vertices())) {}

template <index_t dimension>
SurfaceMesh<dimension>::~SurfaceMesh() = default;

template <index_t dimension>
std::unique_ptr<SurfaceMesh<dimension>> SurfaceMesh<dimension>::create() {
    // false: a mesh made by create accepts polygons of any size, not only triangles.
    return std::unique_ptr<SurfaceMesh>(new SurfaceMesh(false));
}

template <index_t dimension>
std::unique_ptr<SurfaceMesh<dimension>> SurfaceMesh<dimension>::clone() const {
    // Delegates to the private virtual clone_mesh, so a derived mesh type can override it and
    // return a copy of its own kind.
    return clone_mesh();
}

template <index_t dimension>
std::unique_ptr<SurfaceMesh<dimension>> SurfaceMesh<dimension>::clone_mesh() const {
    // The copy starts as an empty mesh and receives everything through copy_content, which copies
    // the whole impl.
    auto copy = create();
    copy->copy_content(*this);
    return copy;
}

template <index_t dimension>
void SurfaceMesh<dimension>::copy_content(const SurfaceMesh& from) {
    impl_->copy_from(*from.impl_);
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::nb_polygons() const {
    return impl_->nb_polygons();
}

template <index_t dimension>
local_index_t SurfaceMesh<dimension>::nb_polygon_vertices(index_t polygon) const {
    check_polygon(*impl_, polygon, "SurfaceMesh::nb_polygon_vertices");
    return impl_->nb_polygon_vertices(polygon);
}

template <index_t dimension>
local_index_t SurfaceMesh<dimension>::nb_polygon_edges(index_t polygon) const {
    check_polygon(*impl_, polygon, "SurfaceMesh::nb_polygon_edges");
    // A polygon has exactly as many edges as vertices, because its last edge closes from the last
    // vertex back to local vertex 0.
    return impl_->nb_polygon_vertices(polygon);
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::polygon_vertex(
    const PolygonVertex& polygon_vertex) const {
    check_local(*impl_, polygon_vertex.polygon_id, polygon_vertex.vertex_id,
                "SurfaceMesh::polygon_vertex", "local vertex");
    return impl_->vertex(polygon_vertex.polygon_id, polygon_vertex.vertex_id);
}

template <index_t dimension>
PolygonVertices SurfaceMesh<dimension>::polygon_vertices(index_t polygon) const {
    check_polygon(*impl_, polygon, "SurfaceMesh::polygon_vertices");
    // polygon_offsets[p] is the first slot of polygon p and polygon_offsets[p + 1] is one past its
    // last. With offsets {0, 3, 7}, polygon 1 occupies slots 3 to 6.
    const auto begin = impl_->polygon_vertices.begin() + impl_->polygon_offsets[polygon];
    return PolygonVertices(begin, begin + impl_->nb_polygon_vertices(polygon));
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::polygon_edge_vertex(const PolygonEdge& polygon_edge,
                                                    local_index_t vertex) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::polygon_edge_vertex", "local edge");
    // Only the end index needs its own check; 0 selects the edge's start and 1 its end.
    detail::check_index(vertex, 2, "SurfaceMesh::polygon_edge_vertex", "edge end");
    // Local edge k starts at local vertex k and ends at next(k). In a triangle, edge 2 ends at
    // local vertex 0.
    const local_index_t local =
        vertex == 0 ? polygon_edge.edge_id
                    : impl_->next(polygon_edge.polygon_id, polygon_edge.edge_id);
    return impl_->vertex(polygon_edge.polygon_id, local);
}

template <index_t dimension>
std::array<index_t, 2> SurfaceMesh<dimension>::polygon_edge_vertices(
    const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::polygon_edge_vertices", "local edge");
    const index_t p = polygon_edge.polygon_id;
    // Same start and end as polygon_edge_vertex, read in one call.
    return {impl_->vertex(p, polygon_edge.edge_id),
            impl_->vertex(p, impl_->next(p, polygon_edge.edge_id))};
}

template <index_t dimension>
PolygonVertex SurfaceMesh<dimension>::next_polygon_vertex(
    const PolygonVertex& polygon_vertex) const {
    check_local(*impl_, polygon_vertex.polygon_id, polygon_vertex.vertex_id,
                "SurfaceMesh::next_polygon_vertex", "local vertex");
    // next wraps around the polygon: in a quad, the next of local vertex 3 is 0, and previous of 0
    // is 3.
    return {polygon_vertex.polygon_id,
            impl_->next(polygon_vertex.polygon_id, polygon_vertex.vertex_id)};
}

template <index_t dimension>
PolygonVertex SurfaceMesh<dimension>::previous_polygon_vertex(
    const PolygonVertex& polygon_vertex) const {
    check_local(*impl_, polygon_vertex.polygon_id, polygon_vertex.vertex_id,
                "SurfaceMesh::previous_polygon_vertex", "local vertex");
    return {polygon_vertex.polygon_id,
            impl_->previous(polygon_vertex.polygon_id, polygon_vertex.vertex_id)};
}

template <index_t dimension>
PolygonEdge SurfaceMesh<dimension>::next_polygon_edge(
    const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::next_polygon_edge", "local edge");
    // Because edges are numbered by their start vertex, the edge after edge k is the one starting
    // at next(k).
    return {polygon_edge.polygon_id,
            impl_->next(polygon_edge.polygon_id, polygon_edge.edge_id)};
}

template <index_t dimension>
PolygonEdge SurfaceMesh<dimension>::previous_polygon_edge(
    const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::previous_polygon_edge", "local edge");
    return {polygon_edge.polygon_id,
            impl_->previous(polygon_edge.polygon_id, polygon_edge.edge_id)};
}

template <index_t dimension>
absl::optional<index_t> SurfaceMesh<dimension>::polygon_adjacent(
    const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::polygon_adjacent", "local edge");
    // slot(p, k) indexes every per-slot array, so the adjacency of edge k sits alongside local
    // vertex k. NO_ID marks an edge with no polygon across it.
    const index_t adjacent = impl_->polygon_adjacents[impl_->slot(polygon_edge.polygon_id,
                                                                  polygon_edge.edge_id)];
    if (adjacent == NO_ID)
        return absl::nullopt;
    return adjacent;
}

template <index_t dimension>
absl::optional<PolygonEdge> SurfaceMesh<dimension>::polygon_adjacent_edge(
    const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::polygon_adjacent_edge", "local edge");
    // The impl finds, in the adjacent polygon, the edge that joins the same two vertices; it is
    // empty on the border.
    return impl_->adjacent_edge(polygon_edge);
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_edge_on_border(const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::is_edge_on_border", "local edge");
    return impl_->polygon_adjacents[impl_->slot(polygon_edge.polygon_id,
                                                polygon_edge.edge_id)] == NO_ID;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_vertex_on_border(index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(), "SurfaceMesh::is_vertex_on_border",
                        "vertex");
    // For each polygon of the fan, this tests both edges that touch the vertex: the one starting
    // at it (its own slot) and the one ending at it (the previous slot). A vertex of no polygon
    // has an empty fan and yields false.
    for (const auto& around : impl_->fan(vertex)) {
        const index_t p = around.polygon_id;
        if (impl_->polygon_adjacents[impl_->slot(p, around.vertex_id)] == NO_ID ||
            impl_->polygon_adjacents[impl_->slot(
                p, impl_->previous(p, around.vertex_id))] == NO_ID) {
            return true;
        }
    }
    return false;
}

template <index_t dimension>
absl::optional<PolygonVertex> SurfaceMesh<dimension>::polygon_around_vertex(
    index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(), "SurfaceMesh::polygon_around_vertex",
                        "vertex");
    // A stored polygon id of NO_ID marks a vertex used by no polygon.
    const PolygonVertex& star = impl_->vertex_polygons[vertex];
    if (star.polygon_id == NO_ID)
        return absl::nullopt;
    return star;
}

template <index_t dimension>
PolygonsAroundVertex SurfaceMesh<dimension>::polygons_around_vertex(
    index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(),
                        "SurfaceMesh::polygons_around_vertex", "vertex");
    return impl_->fan(vertex);
}

template <index_t dimension>
VerticesAroundVertex SurfaceMesh<dimension>::vertices_around_vertex(
    index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(),
                        "SurfaceMesh::vertices_around_vertex", "vertex");
    VerticesAroundVertex result;
    // The linear search removes duplicates. In a closed fan, each neighbour is reached twice: as
    // the next vertex of one polygon and the previous vertex of the one beside it.
    const auto add = [&result](index_t neighbour) {
        if (std::find(result.begin(), result.end(), neighbour) == result.end()) {
            result.push_back(neighbour);
        }
    };
    // Turning crosses each polygon's edge that starts at the vertex, so the
    // previous vertex of a polygon comes before its next one.
    for (const auto& around : impl_->fan(vertex)) {
        const index_t p = around.polygon_id;
        add(impl_->vertex(p, impl_->previous(p, around.vertex_id)));
        add(impl_->vertex(p, impl_->next(p, around.vertex_id)));
    }
    return result;
}

template <index_t dimension>
Point<dimension> SurfaceMesh<dimension>::polygon_barycenter(index_t polygon) const {
    check_polygon(*impl_, polygon, "SurfaceMesh::polygon_barycenter");
    Point<dimension> sum;
    const local_index_t nb = impl_->nb_polygon_vertices(polygon);
    for (local_index_t k = 0; k < nb; ++k) {
        sum = sum + impl_->vertices.points[impl_->vertex(polygon, k)];
    }
    // Builders create polygons of at least 3 vertices, so nb is never zero here.
    return sum / static_cast<double>(nb);
}

template <index_t dimension>
double SurfaceMesh<dimension>::polygon_area(index_t polygon) const {
    check_polygon(*impl_, polygon, "SurfaceMesh::polygon_area");
    const auto& points = impl_->vertices.points;
    const local_index_t nb = impl_->nb_polygon_vertices(polygon);
    // A fan of triangles from vertex 0; measuring from a polygon vertex
    // rather than the origin keeps the products small for far-off meshes.
    const Point<dimension>& origin = points[impl_->vertex(polygon, 0)];
    if constexpr (dimension == 2) {
        double twice_area = 0;
        // The loop covers the nb - 2 fan triangles (0, k, k + 1). A quad gives triangles (0, 1, 2)
        // and (0, 2, 3).
        for (local_index_t k = 1; k + 1 < nb; ++k) {
            // Each term is twice the signed area of one fan triangle. The terms add with their
            // signs, so the total holds for non-convex polygons too.
            twice_area += dot_perpendicular(
                Vector<2>{origin, points[impl_->vertex(polygon, k)]},
                Vector<2>{origin, points[impl_->vertex(polygon, k + 1)]});
        }
        return twice_area / 2;
    } else {
        Vector<3> twice_vector_area;
        for (local_index_t k = 1; k + 1 < nb; ++k) {
            // The cross products are summed as vectors before the length is taken, so
            // opposite-facing parts of a non-planar polygon partly cancel.
            twice_vector_area =
                twice_vector_area +
                cross(Vector<3>{origin, points[impl_->vertex(polygon, k)]},
                      Vector<3>{origin, points[impl_->vertex(polygon, k + 1)]});
        }
        return twice_vector_area.length() / 2;
    }
}

template <index_t dimension>
const SurfaceEdges<dimension>& SurfaceMesh<dimension>::edges() const {
    return impl_->edges;
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::polygon_edge(const PolygonEdge& polygon_edge) const {
    check_local(*impl_, polygon_edge.polygon_id, polygon_edge.edge_id,
                "SurfaceMesh::polygon_edge", "local edge");
    // polygon_edges holds, per slot, the index into the edge table of that polygon edge.
    return impl_
        ->polygon_edges[impl_->slot(polygon_edge.polygon_id, polygon_edge.edge_id)];
}

template <index_t dimension>
AttributeManager& SurfaceMesh<dimension>::polygon_attribute_manager() const {
    return impl_->polygon_attributes;
}

// Explicit instantiations for 2D and 3D meshes only.
template class SurfaceMesh<2>;
template class SurfaceMesh<3>;

}  // namespace lithra
