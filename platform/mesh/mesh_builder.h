// mesh_builder.h: what every builder of a mesh with elements (surface,
// solid, curve) does with vertices, written once.
//
//   auto builder = SurfaceMeshBuilder<2>::create(*mesh);   // a MeshBuilder<2>
//   index_t first = builder->create_vertices(3);           // at the origin
//   builder->set_point(first, Point<2>{{1, 2}});
//   auto old_to_new = builder->delete_isolated_vertices();
//
// New vertices take the vertex attributes' default values and belong to no
// element; deleted ones take their attribute values away, and the elements,
// with their stored edges and facets, follow the renumbering. Each derived
// builder keeps what its mesh stores per vertex (the element found around a
// vertex) in step through three private hooks, so that after every call the
// mesh is consistent. A vertex index that does not exist throws
// QuarzelException before anything changes.
#pragma once

#include <vector>

#include "platform/mesh/mesh.h"

namespace lithra {

template <index_t dimension>
class MeshBuilder {
public:
    virtual ~MeshBuilder() = default;
    MeshBuilder(const MeshBuilder&) = delete;
    MeshBuilder& operator=(const MeshBuilder&) = delete;

    // set_id replaces the mesh's id (by a component's, for instance).
    void set_id(const uuid& id);
    // create_point returns the index of the new vertex.
    index_t create_point(const Point<dimension>& point);
    // create_vertices adds nb vertices at the origin and returns the first.
    index_t create_vertices(index_t nb);
    void set_point(index_t vertex, const Point<dimension>& point);
    // delete_isolated_vertices removes the vertices of no element and returns
    // old index -> new index, NO_ID for a deleted vertex.
    std::vector<index_t> delete_isolated_vertices();

protected:
    // builder_name names the derived builder in messages
    // ("SurfaceMeshBuilder").
    MeshBuilder(Mesh<dimension>& mesh, const char* builder_name);

private:
    // vertices_created: vertices were appended; the mesh grows what it keeps
    // per vertex to their number.
    virtual void vertices_created() = 0;
    // is_isolated: no element has the vertex.
    virtual bool is_isolated(index_t vertex) const = 0;
    // isolated_vertices_deleted: the isolated vertices were deleted, the
    // others renumbered by old_to_new; elements and what the mesh keeps per
    // vertex follow.
    virtual void isolated_vertices_deleted(const std::vector<index_t>& old_to_new) = 0;

    detail::VertexStorage<dimension>& vertices_;
    const char* builder_name_;
};

}  // namespace lithra
