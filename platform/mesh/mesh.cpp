/*
 * Implements the vertex side of every mesh by forwarding to a heap-allocated VertexStorage that
 * the base owns. Derived meshes and MeshBuilder reach the same storage through vertices().
 */
#include "platform/mesh/mesh.h"

#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
Mesh<dimension>::Mesh(const char* point_operation)
    : vertices_(new detail::VertexStorage<dimension>),
      point_operation_(point_operation) {}

// Defined here, where VertexStorage is a complete type, as the unique_ptr member's deletion
// requires.
template <index_t dimension>
Mesh<dimension>::~Mesh() = default;

template <index_t dimension>
const uuid& Mesh<dimension>::id() const {
    return vertices_->id;
}

template <index_t dimension>
index_t Mesh<dimension>::nb_vertices() const {
    return vertices_->nb();
}

template <index_t dimension>
const Point<dimension>& Mesh<dimension>::point(index_t vertex) const {
    // The message names the operation passed by the derived mesh, so an out-of-range vertex
    // reports that mesh's own point().
    detail::check_index(vertex, vertices_->nb(), point_operation_, "vertex");
    return vertices_->points[vertex];
}

template <index_t dimension>
BoundingBox<dimension> Mesh<dimension>::bounding_box() const {
    return vertices_->bounding_box();
}

template <index_t dimension>
AttributeManager& Mesh<dimension>::vertex_attribute_manager() const {
    return vertices_->attributes;
}

template class Mesh<2>;
template class Mesh<3>;

}  // namespace lithra
