// solid_mesh_builder.h: the only way to change a SolidMesh.
//
//   auto builder = SolidMeshBuilder<3>::create(*solid);
//   builder->create_vertices(5);    // then set_point(...): see mesh_builder.h
//   builder->create_tetrahedron({0, 1, 2, 3});
//   builder->create_tetrahedron({1, 2, 3, 4});
//   builder->compute_polyhedron_adjacencies();
//   auto old_to_new = builder->delete_polyhedra({true, false});
//
// After every call the stored facets and edges, the polyhedron facet kept for
// each facet, the polyhedron vertex kept for each vertex and the sizes of all
// attributes are consistent; there is nothing to call afterwards.
// Adjacencies are the exception: they are computed only by
// compute_polyhedron_adjacencies or set one by one. New elements take the
// attributes' default values. Polyhedra are tetrahedra only.
//
// Invalid arguments (indices that do not exist, repeated vertices, flag
// vectors of the wrong size) throw QuarzelException before anything is
// changed.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <absl/types/span.h>

#include "platform/mesh/mesh_builder.h"
#include "platform/mesh/solid_mesh.h"

namespace lithra {

template <index_t dimension>
class SolidMeshBuilder : public MeshBuilder<dimension> {
public:
    static std::unique_ptr<SolidMeshBuilder> create(SolidMesh<dimension>& solid);

    // create_tetrahedron takes four distinct existing vertices and returns
    // the new polyhedron. Its facets and edges are stored (created when new);
    // it has no adjacency yet.
    index_t create_tetrahedron(const std::array<index_t, 4>& vertices);
    // create_tetrahedra creates the tetrahedra in order and returns the first
    // index; all are checked before any is created, and room is reserved
    // once, which is faster for large meshes.
    index_t create_tetrahedra(absl::Span<const std::array<index_t, 4>> tetrahedra);

    // create_keyed_tetrahedra builds the same mesh as create_tetrahedra in
    // linear time, for callers that can name every facet and edge by a small
    // number (the image of a grid, for instance): facet_keys[4 t + f] names
    // local facet f of tetrahedra[t] (the one opposite its vertex f),
    // edge_keys[6 t + e] its edge e, edges in the order (0, 1), (0, 2),
    // (0, 3), (1, 2), (1, 3), (2, 3). Keys are below nb_facet_keys and
    // nb_edge_keys, and two keys are equal exactly when the vertex sets are.
    // A key given to two different vertex sets is refused; two keys given to
    // one vertex set cannot be seen and would make two facets (or edges)
    // of it. On a mesh that already has polyhedra, facets or edges, the keys
    // are ignored and create_tetrahedra does the work.
    index_t create_keyed_tetrahedra(absl::Span<const std::array<index_t, 4>> tetrahedra,
                                    absl::Span<const index_t> facet_keys,
                                    absl::Span<const index_t> edge_keys,
                                    index_t nb_facet_keys, index_t nb_edge_keys);

    // set_polyhedron_vertex replaces one vertex of a polyhedron by another
    // vertex not already in it. The adjacencies of the three facets at that
    // vertex are cleared on both sides. O(1) plus a pass over the mesh when a
    // facet or edge disappears or a stored polyhedron facet or vertex pointed
    // to the changed corner.
    void set_polyhedron_vertex(const PolyhedronVertex& polyhedron_vertex, index_t vertex);
    // set_polyhedron_adjacent records `adjacent` as the polyhedron across the
    // facet, on this side only (call it for the other side too). The adjacent
    // polyhedron must have the facet's three vertices.
    void set_polyhedron_adjacent(const PolyhedronFacet& polyhedron_facet,
                                 index_t adjacent);
    void unset_polyhedron_adjacent(const PolyhedronFacet& polyhedron_facet);
    // compute_polyhedron_adjacencies replaces all adjacencies: two polyhedra
    // are adjacent across a facet when they are the only two with that facet,
    // whatever their orientations. A facet shared by three or more polyhedra
    // (non-manifold) gets no adjacency. O(mesh).
    void compute_polyhedron_adjacencies();

    // delete_polyhedra removes the polyhedra whose flag is true (one flag per
    // polyhedron) and returns old index -> new index, NO_ID for a deleted
    // one. Remaining polyhedra keep their order; adjacencies to deleted
    // polyhedra become border; facets and edges no polyhedron uses are
    // deleted with their attribute values. Vertices stay.
    std::vector<index_t> delete_polyhedra(const std::vector<bool>& to_delete);

protected:
    explicit SolidMeshBuilder(SolidMesh<dimension>& solid);

private:
    void vertices_created() override;
    bool is_isolated(index_t vertex) const override;
    void isolated_vertices_deleted(const std::vector<index_t>& old_to_new) override;
    void check_tetrahedron(const std::array<index_t, 4>& vertices,
                           const char* where) const;

    detail::SolidMeshImpl<dimension>& impl_;
};

}  // namespace lithra
