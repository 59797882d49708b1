// brep_modeler_fixtures.h: small boundary representations built by the
// explicit modeler, for the tests of the modeler and of the code that feeds
// models to it.
//
//   BRep faulted = detail::faulted_box_brep(box);        // two blocks
//   BRep plain = detail::faulted_box_brep(box, false);   // one block
//   auto sheet = detail::quad_surface({{p0, p1, p2, p3}});
//
// faulted_box_brep: the box as a model with its six sides, twelve edges and
// eight corners, cut (when `with_fault`) by a steep planar fault crossing
// the whole box, from x = 42.5 % of the box's width at its bottom to 57.5 %
// at its top, parallel to y. Every component is meshed and tied to unique
// vertices.
#pragma once

#include <array>
#include <memory>

#include "platform/explicit/brep_explicit_modeler.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {

// quad_surface: two triangles (0, 1, 2) and (0, 2, 3) over the four points.
inline std::unique_ptr<TriangulatedSurface<3>> quad_surface(
    const std::array<Point<3>, 4>& points) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    for (const auto& point : points)
        builder->create_point(point);
    builder->create_triangles(
        std::array<std::array<index_t, 3>, 2>{{{0, 1, 2}, {0, 2, 3}}});
    builder->compute_polygon_adjacencies();
    return mesh;
}

inline BRep faulted_box_brep(const BoundingBox<3>& box, bool with_fault = true) {
    BRepExplicitModeler modeler{box};
    if (with_fault) {
        const auto at = [&](double x, double y, double z) {
            const auto& min = box.min();
            const auto size = box.diagonal();
            return Point<3>{{min.value(0) + x * size.value(0),
                             min.value(1) + y * size.value(1),
                             min.value(2) + z * size.value(2)}};
        };
        const auto fault = quad_surface({{at(0.35, -0.5, -0.5), at(0.35, 1.5, -0.5),
                                          at(0.65, 1.5, 1.5), at(0.65, -0.5, 1.5)}});
        modeler.add_triangulated_surface(*fault);
    }
    return std::get<0>(modeler.build());
}

}  // namespace detail
}  // namespace lithra
