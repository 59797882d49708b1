// surface_mesh.h: a read-only mesh of polygons in 2D or 3D, with its stored
// edges and the topology around its vertices.
//
//   auto mesh = SurfaceMesh<2>::create();
//   auto builder = SurfaceMeshBuilder<2>::create(*mesh);
//   ... create points and polygons, then builder->compute_polygon_adjacencies();
//   for (const PolygonVertex& pv : mesh->polygons_around_vertex(v)) { ... }
//   absl::optional<index_t> next = mesh->polygon_adjacent({p, 1});
//
// Numbering: local vertex k of a polygon is its k-th vertex; local edge k
// joins local vertices k and k + 1 (mod the polygon size), in that order.
// polygon_adjacent of an edge is the polygon across it, when adjacencies
// were computed or set by the builder; an edge without one is on the border.
//
// Around a vertex v the polygons form fans linked by adjacency. The mesh
// stores one polygon vertex per vertex (polygon_around_vertex). On a border
// vertex the builder keeps it at an end of the fan: for consistently
// oriented polygons, one whose edge ending at v (the previous edge) is on
// the border, so that turning from it through the edges starting at v visits
// the whole fan. That turn goes clockwise around v when the polygons are
// counter-clockwise. The queries around a vertex follow adjacencies only:
// polygons that touch v without being linked by adjacency to
// polygon_around_vertex(v) (adjacencies not yet computed, or several fans
// meeting at v) are not listed. They cost O(valence) and work whatever the
// polygons' orientations.
//
// Queries given an index that does not exist throw QuarzelException.
#pragma once

#include <array>
#include <memory>

#include <absl/container/inlined_vector.h>
#include <absl/types/optional.h>

#include "platform/basic/attribute_manager.h"
#include "platform/geometry/mesh_element.h"
#include "platform/mesh/mesh.h"
#include "platform/mesh/surface_edges.h"

namespace lithra {

using PolygonVertices = absl::InlinedVector<index_t, 3>;
using PolygonsAroundVertex = absl::InlinedVector<PolygonVertex, 10>;
using VerticesAroundVertex = absl::InlinedVector<index_t, 10>;

template <index_t dimension>
class SurfaceMeshBuilder;
namespace detail {
template <index_t dimension>
struct SurfaceMeshImpl;
}  // namespace detail

template <index_t dimension>
class SurfaceMesh : public Mesh<dimension> {
public:
    static std::unique_ptr<SurfaceMesh> create();
    virtual ~SurfaceMesh();

    // clone is a deep copy of the same mesh type: points, polygons, edges,
    // adjacencies, attributes and id.
    std::unique_ptr<SurfaceMesh> clone() const;

    index_t nb_polygons() const;
    local_index_t nb_polygon_vertices(index_t polygon) const;
    local_index_t nb_polygon_edges(index_t polygon) const;
    index_t polygon_vertex(const PolygonVertex& polygon_vertex) const;
    PolygonVertices polygon_vertices(index_t polygon) const;
    // polygon_edge_vertex: `vertex` is 0 (the edge's start) or 1 (its end).
    index_t polygon_edge_vertex(const PolygonEdge& polygon_edge,
                                local_index_t vertex) const;
    std::array<index_t, 2> polygon_edge_vertices(const PolygonEdge& polygon_edge) const;
    PolygonVertex next_polygon_vertex(const PolygonVertex& polygon_vertex) const;
    PolygonVertex previous_polygon_vertex(const PolygonVertex& polygon_vertex) const;
    PolygonEdge next_polygon_edge(const PolygonEdge& polygon_edge) const;
    PolygonEdge previous_polygon_edge(const PolygonEdge& polygon_edge) const;

    // polygon_adjacent: the polygon across the edge, empty on the border.
    absl::optional<index_t> polygon_adjacent(const PolygonEdge& polygon_edge) const;
    // polygon_adjacent_edge: the edge of the adjacent polygon that joins the
    // same two vertices; empty on the border.
    absl::optional<PolygonEdge> polygon_adjacent_edge(
        const PolygonEdge& polygon_edge) const;
    bool is_edge_on_border(const PolygonEdge& polygon_edge) const;
    // is_vertex_on_border: some polygon edge at the vertex, in the fan of
    // polygon_around_vertex, has no adjacent polygon. False for a vertex of
    // no polygon.
    bool is_vertex_on_border(index_t vertex) const;

    // polygon_around_vertex: the stored polygon vertex at `vertex` (see the
    // banner); empty for a vertex of no polygon. O(1).
    absl::optional<PolygonVertex> polygon_around_vertex(index_t vertex) const;
    // polygons_around_vertex: the fan of polygon_around_vertex, one polygon
    // vertex per polygon, in turning order starting with
    // polygon_around_vertex; on the border from one end of the fan to the
    // other.
    PolygonsAroundVertex polygons_around_vertex(index_t vertex) const;
    // vertices_around_vertex: the vertices joined to `vertex` by a polygon
    // edge of its fan, each once, in turning order.
    VerticesAroundVertex vertices_around_vertex(index_t vertex) const;

    Point<dimension> polygon_barycenter(index_t polygon) const;
    // polygon_area: in 2D signed, positive for a counter-clockwise polygon;
    // in 3D the length of the polygon's vector area (its area when planar).
    double polygon_area(index_t polygon) const;

    const SurfaceEdges<dimension>& edges() const;
    // polygon_edge: the stored edge of a polygon edge.
    index_t polygon_edge(const PolygonEdge& polygon_edge) const;
    AttributeManager& polygon_attribute_manager() const;

protected:
    // triangles_only makes the builders refuse any polygon but triangles.
    explicit SurfaceMesh(bool triangles_only);
    void copy_content(const SurfaceMesh& from);

private:
    friend class SurfaceMeshBuilder<dimension>;
    virtual std::unique_ptr<SurfaceMesh> clone_mesh() const;

    std::unique_ptr<detail::SurfaceMeshImpl<dimension>> impl_;
};

using SurfaceMesh2D = SurfaceMesh<2>;
using SurfaceMesh3D = SurfaceMesh<3>;

}  // namespace lithra
