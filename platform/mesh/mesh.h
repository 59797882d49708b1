// mesh.h: what every mesh (point set, curve, surface, solid) answers about
// its vertices, written once.
//
//   const Mesh<3>& mesh = *surface;        // any mesh
//   for (index_t v = 0; v < mesh.nb_vertices(); ++v)
//       box.add_point(mesh.point(v));
//
// The base owns the vertices (points, vertex attributes, id); each derived
// mesh keeps its elements beside them and names itself in the messages.
// Vertex attributes always hold one value per vertex. A vertex that does not
// exist throws QuarzelException.
#pragma once

#include <memory>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/uuid.h"
#include "platform/geometry/bounding_box.h"

namespace lithra {

template <index_t dimension>
class MeshBuilder;
namespace detail {
template <index_t dimension>
struct VertexStorage;
}  // namespace detail

template <index_t dimension>
class Mesh {
public:
    // Forbids accidental copies of a whole mesh: each mesh has clone().
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // id is fresh at creation; a builder may set another one (a component's).
    const uuid& id() const;
    index_t nb_vertices() const;
    const Point<dimension>& point(index_t vertex) const;
    // bounding_box of all vertices, empty for a mesh without vertices;
    // O(nb_vertices).
    BoundingBox<dimension> bounding_box() const;
    AttributeManager& vertex_attribute_manager() const;

protected:
    // point_operation names point() in its message ("SurfaceMesh::point").
    explicit Mesh(const char* point_operation);
    // A mesh is deleted through its own type, never through this base.
    ~Mesh();

    // vertices are what the derived mesh's data and builder work on.
    detail::VertexStorage<dimension>& vertices() const { return *vertices_; }

private:
    friend class MeshBuilder<dimension>;

    std::unique_ptr<detail::VertexStorage<dimension>> vertices_;
    const char* point_operation_;
};

}  // namespace lithra
