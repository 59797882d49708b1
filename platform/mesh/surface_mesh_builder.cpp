/*
 * Edits a SurfaceMesh in place through a reference to its impl. It keeps in step the per-slot
 * arrays (vertices, adjacents, stored edges), the polygon offsets, the edge table's use counts and
 * each vertex's stored polygon vertex (its star). create_polygon appends slots and registers one
 * edge use per polygon edge, with every new edge starting on the border. Adjacency is then
 * computed in one pass or set and unset edge by edge, and each edit re-settles the stars it may
 * have moved. When a stored edge disappears, the edit rebuilds every star instead.
 * vertices_created and isolated_vertices_deleted keep the star array sized and numbered like the
 * vertices.
 */
#include "platform/mesh/surface_mesh_builder.h"

#include <algorithm>

#include "platform/mesh/detail/renumbering.h"
#include "platform/mesh/detail/surface_mesh_impl.h"

namespace lithra {

template <index_t dimension>
std::unique_ptr<SurfaceMeshBuilder<dimension>> SurfaceMeshBuilder<dimension>::create(
    SurfaceMesh<dimension>& mesh) {
    return std::unique_ptr<SurfaceMeshBuilder>(new SurfaceMeshBuilder(mesh));
}

template <index_t dimension>
SurfaceMeshBuilder<dimension>::SurfaceMeshBuilder(SurfaceMesh<dimension>& mesh)
    : MeshBuilder<dimension>(mesh, "SurfaceMeshBuilder"), impl_(*mesh.impl_) {}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::vertices_created() {
    // is_isolated and create_polygon index this array by vertex, so it must grow with every vertex
    // creation.
    impl_.vertex_polygons.resize(impl_.vertices.nb());
}

template <index_t dimension>
bool SurfaceMeshBuilder<dimension>::is_isolated(index_t vertex) const {
    return impl_.vertex_polygons[vertex].polygon_id == NO_ID;
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::isolated_vertices_deleted(
    const std::vector<index_t>& old_to_new) {
    // old_to_new is used directly as an index, so every vertex still used by a polygon must map to
    // a valid new index. The edge table and the star array are renumbered with the same map.
    for (auto& vertex : impl_.polygon_vertices)
        vertex = old_to_new[vertex];
    impl_.edge_table().remap_vertices(old_to_new);
    detail::compact(impl_.vertex_polygons, old_to_new);
}

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_polygon(
    absl::Span<const index_t> vertices) {
    const std::size_t nb = vertices.size();
    // Local indices must stay below the NO_LID sentinel, so a polygon holds 3 to NO_LID - 1
    // vertices.
    if (nb < 3 || nb >= NO_LID) {
        throw QuarzelException(
            "[SurfaceMeshBuilder::create_polygon] A polygon needs 3 to ", NO_LID - 1,
            " vertices, not ", nb, ".");
    }
    if (impl_.triangles_only && nb != 3) {
        throw QuarzelException(
            "[SurfaceMeshBuilder::create_polygon] A triangulated surface takes only "
            "triangles, not polygons of ",
            nb, " vertices.");
    }
    // Each vertex is range-checked, then compared with every earlier one: O(nb²), which is fine
    // for polygon sizes.
    for (std::size_t k = 0; k < nb; ++k) {
        detail::check_index(vertices[k], impl_.vertices.nb(),
                            "SurfaceMeshBuilder::create_polygon", "vertex");
        for (std::size_t j = 0; j < k; ++j) {
            if (vertices[j] == vertices[k]) {
                throw QuarzelException("[SurfaceMeshBuilder::create_polygon] Vertex ",
                                       vertices[k], " appears twice in the polygon.");
            }
        }
    }
    // Slots and offsets are index_t, so the total number of slots must stay below the NO_ID
    // sentinel.
    if (impl_.polygon_vertices.size() + nb >= NO_ID) {
        throw QuarzelException(
            "[SurfaceMeshBuilder::create_polygon] The mesh cannot hold more polygon "
            "vertices: the index type would overflow.");
    }
    const index_t polygon = impl_.nb_polygons();
    auto& edge_table = impl_.edge_table();
    // Slot k gets the edge from vertex k to vertex k + 1 mod nb. For {4, 9, 2}, these are (4, 9),
    // (9, 2) and (2, 4). add_use returns the stored edge index, whichever polygon first created
    // it.
    for (std::size_t k = 0; k < nb; ++k) {
        impl_.polygon_vertices.push_back(vertices[k]);
        impl_.polygon_adjacents.push_back(NO_ID);
        impl_.polygon_edges.push_back(
            edge_table.add_use({vertices[k], vertices[(k + 1) % nb]}));
        // Only a vertex without a star takes this polygon vertex; later polygons leave an existing
        // star where it is.
        auto& star = impl_.vertex_polygons[vertices[k]];
        if (star.polygon_id == NO_ID) {
            star = PolygonVertex{polygon, static_cast<local_index_t>(k)};
        }
    }
    // Pushed after the slots, so polygon_offsets[polygon + 1] is the end of the new polygon.
    impl_.polygon_offsets.push_back(static_cast<index_t>(impl_.polygon_vertices.size()));
    impl_.polygon_attributes.resize(polygon + 1);
    return polygon;
}

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_triangle(
    const std::array<index_t, 3>& vertices) {
    return create_polygon(vertices);
}

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_triangles(
    absl::Span<const std::array<index_t, 3>> triangles) {
    // Reserving up front avoids repeated reallocations when many triangles are added at once.
    const std::size_t nb_slots = impl_.polygon_vertices.size() + 3 * triangles.size();
    impl_.polygon_offsets.reserve(impl_.polygon_offsets.size() + triangles.size());
    impl_.polygon_vertices.reserve(nb_slots);
    impl_.polygon_adjacents.reserve(nb_slots);
    impl_.polygon_edges.reserve(nb_slots);
    // A closed triangulation has 3/2 edges per triangle.
    impl_.edge_table().reserve(impl_.edge_table().size() + triangles.size() * 3 / 2 + 3);
    // The new triangles get consecutive indices starting at first.
    const index_t first = impl_.nb_polygons();
    for (const auto& triangle : triangles)
        create_polygon(triangle);
    return first;
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::set_polygon_vertex(
    const PolygonVertex& polygon_vertex, index_t vertex) {
    const index_t p = polygon_vertex.polygon_id;
    detail::check_index(p, impl_.nb_polygons(), "SurfaceMeshBuilder::set_polygon_vertex",
                        "polygon");
    detail::check_index(polygon_vertex.vertex_id, impl_.nb_polygon_vertices(p),
                        "SurfaceMeshBuilder::set_polygon_vertex", "local vertex");
    detail::check_index(vertex, impl_.vertices.nb(),
                        "SurfaceMeshBuilder::set_polygon_vertex", "vertex");
    const index_t old_vertex = impl_.vertex(p, polygon_vertex.vertex_id);
    // Replacing a vertex with itself changes nothing, so the edge table and the stars are left
    // untouched.
    if (old_vertex == vertex)
        return;
    // A polygon may not list a vertex twice, so the new vertex must not already be in p.
    if (impl_.local_vertex(p, vertex) != NO_LID) {
        throw QuarzelException("[SurfaceMeshBuilder::set_polygon_vertex] Vertex ", vertex,
                               " is already in polygon ", p, ".");
    }
    auto& edge_table = impl_.edge_table();
    // The replaced vertex touches two edges: the previous edge, which ends at it, and edge
    // vertex_id, which starts at it.
    const local_index_t previous = impl_.previous(p, polygon_vertex.vertex_id);
    const local_index_t next = impl_.next(p, polygon_vertex.vertex_id);
    for (const local_index_t edge : {previous, polygon_vertex.vertex_id}) {
        const index_t slot = impl_.slot(p, edge);
        // The link is cleared on the far side only if it points back to p. This must happen before
        // the vertex changes, because adjacent_edge finds the far edge by its two vertices.
        if (const auto back = impl_.adjacent_edge({p, edge})) {
            auto& back_link =
                impl_.polygon_adjacents[impl_.slot(back->polygon_id, back->edge_id)];
            if (back_link == p)
                back_link = NO_ID;
        }
        impl_.polygon_adjacents[slot] = NO_ID;
        edge_table.remove_use(impl_.polygon_edges[slot]);
    }
    // The vertex is written only once both old edges have been unlinked and released, then both
    // edges are registered again with the new vertex.
    impl_.polygon_vertices[impl_.slot(p, polygon_vertex.vertex_id)] = vertex;
    for (const local_index_t edge : {previous, polygon_vertex.vertex_id}) {
        impl_.polygon_edges[impl_.slot(p, edge)] = edge_table.add_use(
            {impl_.vertex(p, edge), impl_.vertex(p, impl_.next(p, edge))});
    }
    if (impl_.vertex_polygons[vertex].polygon_id == NO_ID) {
        impl_.vertex_polygons[vertex] = polygon_vertex;
    }
    // remove_unused renumbers the stored edges, and a star that stood on this slot now names the
    // wrong vertex. Either case rebuilds every star; otherwise only the four vertices whose fans
    // changed are settled.
    if (edge_table.has_unused() || impl_.vertex_polygons[old_vertex] == polygon_vertex) {
        edge_table.remove_unused(impl_.polygon_edges);
        impl_.reset_stars();
        return;
    }
    for (const index_t around :
         {old_vertex, vertex, impl_.vertex(p, previous), impl_.vertex(p, next)}) {
        impl_.settle_star(around);
    }
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::set_polygon_adjacent(const PolygonEdge& polygon_edge,
                                                         index_t adjacent) {
    const index_t p = polygon_edge.polygon_id;
    detail::check_index(p, impl_.nb_polygons(),
                        "SurfaceMeshBuilder::set_polygon_adjacent", "polygon");
    detail::check_index(polygon_edge.edge_id, impl_.nb_polygon_vertices(p),
                        "SurfaceMeshBuilder::set_polygon_adjacent", "local edge");
    detail::check_index(adjacent, impl_.nb_polygons(),
                        "SurfaceMeshBuilder::set_polygon_adjacent", "polygon");
    const index_t a = impl_.vertex(p, polygon_edge.edge_id);
    const index_t b = impl_.vertex(p, impl_.next(p, polygon_edge.edge_id));
    // The adjacent polygon must be another polygon containing both ends of the edge. Only this
    // side of the edge is linked; the other side is left as it was.
    if (adjacent == p || impl_.local_vertex(adjacent, a) == NO_LID ||
        impl_.local_vertex(adjacent, b) == NO_LID) {
        throw QuarzelException("[SurfaceMeshBuilder::set_polygon_adjacent] Polygon ",
                               adjacent, " cannot be adjacent to polygon ", p,
                               " across the edge from ", a, " to ", b, ".");
    }
    impl_.polygon_adjacents[impl_.slot(p, polygon_edge.edge_id)] = adjacent;
    // Between consistently oriented polygons, only the polygon vertex at b
    // after the edge has this edge as the one ending at its vertex: the star
    // of b moves only when it is stored there (the edge it stood on is no
    // longer border), and walks around a never cross this edge. Settling only
    // then keeps linking a closed fan of k polygons O(k) instead of a walk
    // around the fan per link. Across an orientation flip the walks may go
    // either way: both stars are settled.
    const auto across = impl_.adjacent_edge(polygon_edge);
    // Flipped means the far edge also starts at a, so the two polygons run this edge the same way
    // and are not consistently oriented.
    const bool flipped = across && impl_.vertex(across->polygon_id, across->edge_id) == a;
    if (flipped) {
        impl_.settle_star(a);
        impl_.settle_star(b);
    } else if (impl_.vertex_polygons[b] ==
               PolygonVertex{p, impl_.next(p, polygon_edge.edge_id)}) {
        impl_.settle_star(b);
    }
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::unset_polygon_adjacent(
    const PolygonEdge& polygon_edge) {
    const index_t p = polygon_edge.polygon_id;
    detail::check_index(p, impl_.nb_polygons(),
                        "SurfaceMeshBuilder::unset_polygon_adjacent", "polygon");
    detail::check_index(polygon_edge.edge_id, impl_.nb_polygon_vertices(p),
                        "SurfaceMeshBuilder::unset_polygon_adjacent", "local edge");
    const local_index_t end = impl_.next(p, polygon_edge.edge_id);
    const index_t a = impl_.vertex(p, polygon_edge.edge_id);
    const index_t b = impl_.vertex(p, end);
    // Read before the link is cleared, since adjacent_edge follows that link.
    const auto across = impl_.adjacent_edge(polygon_edge);
    const bool flipped = across && impl_.vertex(across->polygon_id, across->edge_id) == a;
    impl_.polygon_adjacents[impl_.slot(p, polygon_edge.edge_id)] = NO_ID;
    if (flipped) {
        impl_.settle_star(a);
        impl_.settle_star(b);
        return;
    }
    // The edge is now border on this side, ending at b: the polygon vertex
    // after it is a border end of b's fan. The star of b moves there unless
    // it already stands on a border edge; walks around a never cross this
    // edge (see set_polygon_adjacent).
    const PolygonVertex star = impl_.vertex_polygons[b];
    // The star moves only if the edge ending at it still has a polygon across it, meaning it is
    // not yet a border end.
    if (impl_.adjacent_edge(
            {star.polygon_id, impl_.previous(star.polygon_id, star.vertex_id)})) {
        impl_.vertex_polygons[b] = PolygonVertex{p, end};
    }
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::compute_polygon_adjacencies() {
    const auto& edge_table = impl_.edge_table();
    // Every link is reset first, so edges met once, or three or more times, end up as border.
    std::fill(impl_.polygon_adjacents.begin(), impl_.polygon_adjacents.end(), NO_ID);
    // first_side[e]: the first polygon edge met on stored edge e.
    std::vector<PolygonEdge> first_side(edge_table.size());
    for (index_t p = 0; p < impl_.nb_polygons(); ++p) {
        const local_index_t nb = impl_.nb_polygon_vertices(p);
        for (local_index_t k = 0; k < nb; ++k) {
            const index_t slot = impl_.slot(p, k);
            const index_t edge = impl_.polygon_edges[slot];
            // Only edges used by exactly two polygon edges are linked; the other uses stay border.
            if (edge_table.nb_uses(edge) != 2)
                continue;
            PolygonEdge& first = first_side[edge];
            if (first.polygon_id == NO_ID) {
                first = PolygonEdge{p, k};
                continue;
            }
            // The second use links both sides. For triangles 0 = {1, 2, 3} and 1 = {3, 2, 4}, edge
            // (2, 3) is first met as {0, 1}, and polygon 1's edge 0 then links 1 to 0 and 0 to 1.
            impl_.polygon_adjacents[slot] = first.polygon_id;
            impl_.polygon_adjacents[impl_.slot(first.polygon_id, first.edge_id)] = p;
        }
    }
    // Stars are settled once, after all links exist, instead of once per link.
    impl_.settle_border_stars();
}

template <index_t dimension>
std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_polygons(
    const std::vector<bool>& to_delete) {
    const index_t nb_polygons = impl_.nb_polygons();
    index_t nb_kept;
    auto old_to_new = detail::old_to_new_from_flags(to_delete, nb_polygons,
                                                    "SurfaceMeshBuilder::delete_polygons",
                                                    "polygons", nb_kept);
    // When nothing is deleted, the identity mapping returns without touching the arrays or the
    // stars.
    if (nb_kept == nb_polygons)
        return old_to_new;

    auto& edge_table = impl_.edge_table();
    // Slots only move towards the front, so the arrays compact in place.
    index_t written = 0;
    // begin and end are read before polygon p's entries are overwritten. The writes to
    // polygon_offsets go to old_to_new[p], which is at most p, so offsets not yet read stay
    // intact.
    for (index_t p = 0; p < nb_polygons; ++p) {
        const index_t begin = impl_.polygon_offsets[p];
        const index_t end = impl_.polygon_offsets[p + 1];
        if (to_delete[p]) {
            for (index_t slot = begin; slot < end; ++slot) {
                // A deleted polygon only releases its edge uses; its slots are overwritten by
                // later kept polygons.
                edge_table.remove_use(impl_.polygon_edges[slot]);
            }
            continue;
        }
        impl_.polygon_offsets[old_to_new[p]] = written;
        for (index_t slot = begin; slot < end; ++slot, ++written) {
            const index_t adjacent = impl_.polygon_adjacents[slot];
            impl_.polygon_vertices[written] = impl_.polygon_vertices[slot];
            impl_.polygon_adjacents[written] =
                adjacent == NO_ID ? NO_ID : old_to_new[adjacent];
            impl_.polygon_edges[written] = impl_.polygon_edges[slot];
        }
    }
    // The closing offset that marks the end of the last kept polygon.
    impl_.polygon_offsets[nb_kept] = written;
    impl_.polygon_offsets.resize(nb_kept + 1);
    impl_.polygon_vertices.resize(written);
    impl_.polygon_adjacents.resize(written);
    impl_.polygon_edges.resize(written);
    impl_.polygon_attributes.delete_elements(to_delete);

    // Edges no deleted polygon shares any more are dropped and polygon_edges is renumbered to
    // match. Stars are then rebuilt, since they may name deleted or renumbered polygons.
    edge_table.remove_unused(impl_.polygon_edges);
    impl_.reset_stars();
    return old_to_new;
}

template class SurfaceMeshBuilder<2>;
template class SurfaceMeshBuilder<3>;

}  // namespace lithra
