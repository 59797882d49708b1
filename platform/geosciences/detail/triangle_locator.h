// triangle_locator.h: finds, exactly, the triangles of a 2D triangulated
// surface that contain a point, through a tree of triangle bounding boxes.
//
//   detail::TriangleLocator locator{mesh};                 // O(n log n) once
//   for (const auto& hit : locator.containing_triangles(point)) {
//       hit.triangle;  hit.position;                     // vertex0.., edge0.., inside
//   }
//
// Box tests compare coordinates only, so no candidate is lost to rounding;
// each candidate is then classified by the exact point-in-triangle predicate.
// The locator reads the mesh at construction and keeps no reference to it:
// a changed mesh needs a new locator.
#pragma once

#include <vector>

#include "platform/geometry/box_tree.h"
#include "platform/geometry/position.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

class TriangleLocator {
public:
    struct Hit {
        index_t triangle;
        Position position;
    };

    explicit TriangleLocator(const TriangulatedSurface<2>& mesh);

    // containing_triangles: every triangle whose closed area holds the point,
    // by increasing triangle index, with the point's position on it. Empty
    // when none does. About O(log n) plus the number of boxes holding it.
    std::vector<Hit> containing_triangles(const Point<2>& point) const;

private:
    std::vector<Triangle<2>> triangles_;
    BoxTree<2> tree_;
};

}  // namespace detail
}  // namespace lithra
