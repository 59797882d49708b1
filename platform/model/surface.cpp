/*
 * Builds a surface whose mesh starts as an empty TriangulatedSurface carrying the surface's uuid.
 */
#include "platform/model/surface.h"

#include "platform/mesh/triangulated_surface.h"

namespace lithra {

template <index_t dimension>
Surface<dimension>::Surface(const uuid& id)
    : MeshedComponent<SurfaceMesh<dimension>>(id, TriangulatedSurface<dimension>::create(), "Surface") {}

template class Surface<2>;
template class Surface<3>;

}  // namespace lithra
