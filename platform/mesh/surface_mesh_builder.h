// surface_mesh_builder.h: the only way to change a SurfaceMesh.
//
//   auto builder = SurfaceMeshBuilder<2>::create(*mesh);
//   builder->create_vertices(4);      // then set_point(...): see mesh_builder.h
//   index_t quad = builder->create_polygon({{0, 1, 2, 3}});
//   builder->compute_polygon_adjacencies();
//   auto old_to_new = builder->delete_polygons(flags);  // adjacencies follow
//
// After every call the stored edges, the polygon vertex stored at each vertex
// (see surface_mesh.h) and the sizes of all attributes are consistent; there
// is nothing to call afterwards. Adjacencies are the exception: they are
// computed only by compute_polygon_adjacencies or set one by one, so that
// callers that link polygons themselves pay nothing for it. New elements take
// the attributes' default values.
//
// Invalid arguments (indices that do not exist, too few or repeated polygon
// vertices, a non-triangle in a triangulated surface, flag vectors of the
// wrong size) throw QuarzelException before anything is changed.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <absl/types/span.h>

#include "platform/mesh/mesh_builder.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {

template <index_t dimension>
class SurfaceMeshBuilder : public MeshBuilder<dimension> {
public:
    static std::unique_ptr<SurfaceMeshBuilder> create(SurfaceMesh<dimension>& mesh);

    // create_polygon takes 3 to 254 distinct existing vertices and returns the
    // new polygon. Its edges are stored (created when new); it has no
    // adjacency yet.
    index_t create_polygon(absl::Span<const index_t> vertices);
    index_t create_triangle(const std::array<index_t, 3>& vertices);
    // create_triangles creates the triangles in order and returns the first
    // index; it reserves room once, which is faster for large meshes.
    index_t create_triangles(absl::Span<const std::array<index_t, 3>> triangles);

    // set_polygon_vertex replaces one vertex of a polygon by another vertex
    // not already in it. The adjacencies of the polygon's two edges at that
    // vertex are cleared on both sides. O(1) plus a pass over the mesh when
    // an edge or the stored polygon vertex of the old vertex disappears.
    void set_polygon_vertex(const PolygonVertex& polygon_vertex, index_t vertex);
    // set_polygon_adjacent records `adjacent` as the polygon across the edge,
    // on this side only (call it for the other side too). The adjacent
    // polygon must contain both vertices of the edge. Linking consistently
    // oriented polygons costs O(1) amortised (a closed fan of k polygons is
    // linked in O(k)); a link across an orientation flip walks the fans of
    // both vertices.
    void set_polygon_adjacent(const PolygonEdge& polygon_edge, index_t adjacent);
    void unset_polygon_adjacent(const PolygonEdge& polygon_edge);
    // compute_polygon_adjacencies replaces all adjacencies: two polygons are
    // adjacent across an edge when they are the only two polygons with that
    // edge, whatever their orientations. An edge shared by three or more
    // polygons (non-manifold) gets no adjacency: its polygon edges count as
    // border. O(mesh).
    void compute_polygon_adjacencies();

    // delete_polygons removes the polygons whose flag is true (one flag per
    // polygon) and returns old index -> new index, NO_ID for a deleted one.
    // Remaining polygons keep their order; adjacencies to deleted polygons
    // become border; edges no polygon uses are deleted with their attribute
    // values. Vertices stay, even when left without polygons.
    std::vector<index_t> delete_polygons(const std::vector<bool>& to_delete);

protected:
    explicit SurfaceMeshBuilder(SurfaceMesh<dimension>& mesh);

private:
    void vertices_created() override;
    bool is_isolated(index_t vertex) const override;
    void isolated_vertices_deleted(const std::vector<index_t>& old_to_new) override;

    detail::SurfaceMeshImpl<dimension>& impl_;
};

}  // namespace lithra
