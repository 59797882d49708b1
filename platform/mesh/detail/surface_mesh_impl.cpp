/*
 * Stores a polygon mesh whose polygons may differ in size: offsets delimit each polygon's slots of
 * vertex, polygon across the edge starting there, and stored edge. Adjacent edges are matched by
 * their two vertices in either order. turn walks from one polygon to the next around a vertex, and
 * fan joins a forward and a backward walk into one run from border end to border end. settle_star,
 * reset_stars and settle_border_stars keep each border vertex's stored polygon at the end of its
 * fan where the incoming edge is on the border.
 */
#include "platform/mesh/detail/surface_mesh_impl.h"

#include <algorithm>

#include <absl/container/flat_hash_set.h>

namespace lithra {
namespace detail {

template <index_t dimension>
local_index_t SurfaceMeshImpl<dimension>::local_vertex(index_t polygon,
                                                       index_t vertex) const {
    const local_index_t nb = nb_polygon_vertices(polygon);
    for (local_index_t k = 0; k < nb; ++k) {
        if (this->vertex(polygon, k) == vertex)
            return k;
    }
    return NO_LID;
}

template <index_t dimension>
absl::optional<PolygonEdge> SurfaceMeshImpl<dimension>::adjacent_edge(
    const PolygonEdge& edge) const {
    const index_t adjacent = polygon_adjacents[slot(edge.polygon_id, edge.edge_id)];
    if (adjacent == NO_ID)
        return absl::nullopt;
    // Local edge k runs from local vertex k to the next one.
    const index_t a = vertex(edge.polygon_id, edge.edge_id);
    const index_t b = vertex(edge.polygon_id, next(edge.polygon_id, edge.edge_id));
    const local_index_t nb = nb_polygon_vertices(adjacent);
    for (local_index_t j = 0; j < nb; ++j) {
        const index_t c = vertex(adjacent, j);
        const index_t d = vertex(adjacent, next(adjacent, j));
        // Either orientation matches, so neighbours wound the same or the opposite way are found.
        if ((c == a && d == b) || (c == b && d == a))
            return PolygonEdge{adjacent, j};
    }
    return absl::nullopt;
}

template <index_t dimension>
bool SurfaceMeshImpl<dimension>::turn(index_t vertex, const PolygonVertex& start,
                                      bool through_outgoing,
                                      PolygonsAroundVertex& fan) const {
    // At local vertex k the outgoing edge is edge k and the incoming edge is edge previous(k).
    local_index_t edge =
        through_outgoing ? start.vertex_id : previous(start.polygon_id, start.vertex_id);
    index_t polygon = start.polygon_id;
    // Polygons already met: a scan of the fan while it is short, a hash set
    // once it grows, so that walking a fan of k polygons costs O(k), not
    // O(k^2) (high-valence vertices are ordinary: poles, well fans, tips).
    constexpr std::size_t max_scanned = 16;
    // Filled only once the fan passes max_scanned, from the whole fan at that moment.
    absl::flat_hash_set<index_t> met;
    while (true) {
        const auto across = adjacent_edge({polygon, edge});
        if (!across)
            return false;
        const index_t reached = across->polygon_id;
        if (reached == start.polygon_id)
            return true;
        if (fan.size() <= max_scanned) {
            for (const auto& seen : fan) {
                if (seen.polygon_id == reached)
                    return false;
            }
        } else {
            if (met.empty()) {
                for (const auto& seen : fan)
                    met.insert(seen.polygon_id);
            }
            if (!met.insert(reached).second)
                return false;
        }
        // The shared edge contains the vertex: at its start or at its end.
        const local_index_t at_vertex = this->vertex(reached, across->edge_id) == vertex
                                            ? across->edge_id
                                            : next(reached, across->edge_id);
        fan.push_back({reached, at_vertex});
        // Leave through the other edge at the vertex: entered by the outgoing edge, leave by the
        // incoming previous(at_vertex), and the reverse.
        edge = across->edge_id == at_vertex ? previous(reached, at_vertex) : at_vertex;
        polygon = reached;
    }
}

template <index_t dimension>
PolygonsAroundVertex SurfaceMeshImpl<dimension>::fan(index_t vertex) const {
    const PolygonVertex start = vertex_polygons[vertex];
    if (start.polygon_id == NO_ID)
        return {};
    PolygonsAroundVertex result{start};
    // True means the vertex is interior and the fan is already a closed cycle.
    if (turn(vertex, start, true, result))
        return result;
    const std::size_t nb_forward = result.size();
    turn(vertex, start, false, result);
    // Already contiguous when one way was blocked at once (start at an end).
    if (result.size() == nb_forward || nb_forward == 1)
        return result;
    // The polygons met backward come first, nearest to start last.
    PolygonsAroundVertex ordered(result.rbegin(),
                                 result.rbegin() + (result.size() - nb_forward));
    ordered.insert(ordered.end(), result.begin(), result.begin() + nb_forward);
    return ordered;
}

template <index_t dimension>
void SurfaceMeshImpl<dimension>::settle_star(index_t vertex) {
    const PolygonVertex start = vertex_polygons[vertex];
    if (start.polygon_id == NO_ID)
        return;
    PolygonsAroundVertex met{start};
    // Walks backward through incoming edges; a closed cycle leaves the stored polygon vertex
    // unchanged.
    if (turn(vertex, start, false, met))
        return;
    // The last polygon vertex met becomes the stored one; if the walk was blocked at once, that is
    // start itself.
    vertex_polygons[vertex] = met.back();
}

template <index_t dimension>
void SurfaceMeshImpl<dimension>::reset_stars() {
    // The first polygon in index order using each vertex is taken before the border correction.
    vertex_polygons.assign(vertices.nb(), PolygonVertex{});
    for (index_t p = 0; p < nb_polygons(); ++p) {
        for (local_index_t k = 0; k < nb_polygon_vertices(p); ++k) {
            auto& star = vertex_polygons[vertex(p, k)];
            if (star.polygon_id == NO_ID)
                star = PolygonVertex{p, k};
        }
    }
    settle_border_stars();
}

template <index_t dimension>
void SurfaceMeshImpl<dimension>::settle_border_stars() {
    for (index_t p = 0; p < nb_polygons(); ++p) {
        for (local_index_t k = 0; k < nb_polygon_vertices(p); ++k) {
            if (polygon_adjacents[slot(p, k)] != NO_ID)
                continue;
            // Border edge k ends at next(k), so that vertex gets the polygon vertex whose incoming
            // edge is on the border; a vertex ending several border edges keeps the last one in
            // index order.
            const local_index_t end = next(p, k);
            vertex_polygons[vertex(p, end)] = PolygonVertex{p, end};
        }
    }
}

template <index_t dimension>
void SurfaceMeshImpl<dimension>::copy_from(const SurfaceMeshImpl& other) {
    vertices.copy_from(other.vertices);
    triangles_only = other.triangles_only;
    polygon_offsets = other.polygon_offsets;
    polygon_vertices = other.polygon_vertices;
    polygon_adjacents = other.polygon_adjacents;
    polygon_edges = other.polygon_edges;
    vertex_polygons = other.vertex_polygons;
    polygon_attributes.copy(other.polygon_attributes);
    edge_table().copy_from(other.edge_table());
}

// Surface meshes are instantiated in two and three dimensions.
template struct SurfaceMeshImpl<2>;
template struct SurfaceMeshImpl<3>;

}  // namespace detail
}  // namespace lithra
