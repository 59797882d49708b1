/*
 * Defines the factory of TriangulatedSurfaceBuilder, which calls its private constructor, and
 * instantiates the builder for 2D and 3D.
 */
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {

template <index_t dimension>
std::unique_ptr<TriangulatedSurfaceBuilder<dimension>>
TriangulatedSurfaceBuilder<dimension>::create(TriangulatedSurface<dimension>& mesh) {
    return std::unique_ptr<TriangulatedSurfaceBuilder>(
        new TriangulatedSurfaceBuilder(mesh));
}

template class TriangulatedSurfaceBuilder<2>;
template class TriangulatedSurfaceBuilder<3>;

}  // namespace lithra
