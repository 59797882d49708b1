// triangulated_surface_builder.h: the builder of a TriangulatedSurface.
//
//   auto builder = TriangulatedSurfaceBuilder<2>::create(*mesh);
//   builder->create_triangles(triangles);
//   builder->compute_polygon_adjacencies();
//
// It is a SurfaceMeshBuilder (see surface_mesh_builder.h for what every call
// keeps consistent); create_polygon refuses anything but three vertices.
#pragma once

#include <memory>

#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {

template <index_t dimension>
class TriangulatedSurfaceBuilder : public SurfaceMeshBuilder<dimension> {
public:
    static std::unique_ptr<TriangulatedSurfaceBuilder> create(
        TriangulatedSurface<dimension>& mesh);

private:
    explicit TriangulatedSurfaceBuilder(TriangulatedSurface<dimension>& mesh)
        : SurfaceMeshBuilder<dimension>(mesh) {}
};

}  // namespace lithra
