// surface_mesh_impl.h: the data of a SurfaceMesh and the topology walks that
// both the mesh (queries) and its builder (keeping vertex stars right) use.
//
// Polygon p owns the slots polygon_offsets[p] .. polygon_offsets[p + 1] - 1;
// slot polygon_offsets[p] + k holds, for local vertex k, the vertex, the
// polygon across local edge k and the stored edge of local edge k.
#pragma once

#include <vector>

#include "platform/mesh/detail/simplex_table.h"
#include "platform/mesh/detail/vertex_storage.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {
namespace detail {

template <index_t dimension>
struct SurfaceMeshImpl {
    SurfaceMeshImpl(bool triangles_only_mesh, VertexStorage<dimension>& mesh_vertices)
        : vertices(mesh_vertices), triangles_only(triangles_only_mesh) {}

    index_t nb_polygons() const {
        return static_cast<index_t>(polygon_offsets.size() - 1);
    }
    local_index_t nb_polygon_vertices(index_t polygon) const {
        return static_cast<local_index_t>(polygon_offsets[polygon + 1] -
                                          polygon_offsets[polygon]);
    }
    index_t slot(index_t polygon, local_index_t vertex) const {
        return polygon_offsets[polygon] + vertex;
    }
    index_t vertex(index_t polygon, local_index_t vertex) const {
        return polygon_vertices[slot(polygon, vertex)];
    }
    local_index_t next(index_t polygon, local_index_t vertex) const {
        return vertex + 1 == nb_polygon_vertices(polygon) ? 0 : vertex + 1;
    }
    local_index_t previous(index_t polygon, local_index_t vertex) const {
        return vertex == 0 ? nb_polygon_vertices(polygon) - 1 : vertex - 1;
    }
    SimplexTable<2>& edge_table() const { return edges.table(); }

    // local_vertex: the local index of `vertex` in `polygon`, NO_LID if absent.
    local_index_t local_vertex(index_t polygon, index_t vertex) const;
    // adjacent_edge: the edge of the adjacent polygon joining the same
    // vertices; empty on the border or if the adjacent polygon (set by hand)
    // no longer has that edge.
    absl::optional<PolygonEdge> adjacent_edge(const PolygonEdge& edge) const;
    // turn appends to `fan` the polygon vertices at v met by crossing, from
    // `start`, its edge that starts at v (through_outgoing) or ends at v, then
    // in each polygon reached the other edge at v. Stops on the border (returns
    // false), back at start (returns true), or at a polygon already in `fan`
    // (returns false: adjacencies set by hand may form such loops).
    bool turn(index_t vertex, const PolygonVertex& start, bool through_outgoing,
              PolygonsAroundVertex& fan) const;
    // fan: polygons_around_vertex, from one end of the fan on the border.
    PolygonsAroundVertex fan(index_t vertex) const;
    // settle_star moves the stored polygon vertex of a border vertex to the
    // end of its fan whose edge ending at the vertex is on the border.
    void settle_star(index_t vertex);
    // reset_stars recomputes every stored polygon vertex from the polygons.
    void reset_stars();
    // settle_border_stars stores, at the end vertex of every border edge, the
    // polygon vertex after that edge: O(mesh), used after global changes.
    void settle_border_stars();
    void copy_from(const SurfaceMeshImpl& other);

    // vertices: the mesh's own (see mesh.h).
    VertexStorage<dimension>& vertices;
    bool triangles_only;
    std::vector<index_t> polygon_offsets{0};
    std::vector<index_t> polygon_vertices;
    std::vector<index_t> polygon_adjacents;
    std::vector<index_t> polygon_edges;
    // vertex_polygons[v]: the polygon vertex polygon_around_vertex gives.
    std::vector<PolygonVertex> vertex_polygons;
    AttributeManager polygon_attributes;
    SurfaceEdges<dimension> edges;
};

}  // namespace detail
}  // namespace lithra
