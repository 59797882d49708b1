/*
 * Defines creation, deep copy and triangle extraction of TriangulatedSurface, instantiated for 2D
 * and 3D.
 */
#include "platform/mesh/triangulated_surface.h"

namespace lithra {

template <index_t dimension>
std::unique_ptr<TriangulatedSurface<dimension>> TriangulatedSurface<dimension>::create() {
    // Uses new rather than make_unique because the constructor is private.
    return std::unique_ptr<TriangulatedSurface>(new TriangulatedSurface);
}

template <index_t dimension>
std::unique_ptr<TriangulatedSurface<dimension>> TriangulatedSurface<dimension>::clone()
    const {
    auto copy = create();
    copy->copy_content(*this);
    return copy;
}

template <index_t dimension>
std::unique_ptr<SurfaceMesh<dimension>> TriangulatedSurface<dimension>::clone_mesh()
    const {
    // A caller copying through a SurfaceMesh gets a TriangulatedSurface back.
    return clone();
}

template <index_t dimension>
Triangle<dimension> TriangulatedSurface<dimension>::triangle(index_t polygon) const {
    // The polygon's first three vertices, in local order, become the triangle's corners.
    const auto vertices = this->polygon_vertices(polygon);
    return Triangle<dimension>{this->point(vertices[0]), this->point(vertices[1]),
                               this->point(vertices[2])};
}

template class TriangulatedSurface<2>;
template class TriangulatedSurface<3>;

}  // namespace lithra
