// triangulated_surface.h: a SurfaceMesh whose polygons are all triangles.
//
//   auto mesh = TriangulatedSurface<3>::create();
//   auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
//   builder->create_vertices(3);
//   index_t t = builder->create_triangle({0, 1, 2});
//   Triangle<3> triangle = mesh->triangle(t);
//
// Every SurfaceMesh query applies. The builders refuse to create a polygon
// that is not a triangle in this mesh, whichever builder type is used, so a
// SurfaceMesh reference to it can be cast back safely.
#pragma once

#include <memory>

#include "platform/geometry/triangle.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {

template <index_t dimension>
class TriangulatedSurface : public SurfaceMesh<dimension> {
public:
    static std::unique_ptr<TriangulatedSurface> create();

    // clone is a deep copy: points, triangles, edges, adjacencies,
    // attributes and id.
    std::unique_ptr<TriangulatedSurface> clone() const;

    // triangle: the points of the polygon's vertices 0, 1, 2.
    Triangle<dimension> triangle(index_t polygon) const;

private:
    TriangulatedSurface() : SurfaceMesh<dimension>(true) {}
    std::unique_ptr<SurfaceMesh<dimension>> clone_mesh() const override;
};

using TriangulatedSurface2D = TriangulatedSurface<2>;
using TriangulatedSurface3D = TriangulatedSurface<3>;

}  // namespace lithra
