/*
 * Copies each triangle of the 2D surface and indexes its bounding box in a box tree. A query walks
 * the boxes that hold the point, classifies each candidate with the exact point-in-triangle
 * predicate, and keeps those not outside.
 */
#include "platform/geosciences/detail/triangle_locator.h"

#include <algorithm>

#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {

std::vector<Triangle<2>> triangles_of(const TriangulatedSurface<2>& mesh) {
    std::vector<Triangle<2>> triangles;
    triangles.reserve(mesh.nb_polygons());
    for (index_t t = 0; t < mesh.nb_polygons(); ++t)
        triangles.push_back(mesh.triangle(t));
    return triangles;
}

std::vector<BoundingBox<2>> boxes_of(const std::vector<Triangle<2>>& triangles) {
    // Box t is the box of triangle t, so the index the tree reports back is directly the triangle
    // index.
    std::vector<BoundingBox<2>> boxes(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (const auto& point : triangles[t].vertices())
            boxes[t].add_point(point);
    }
    return boxes;
}

}  // namespace

// The header declares triangles_ before tree_, so triangles_ is filled before boxes_of reads it
// here.
TriangleLocator::TriangleLocator(const TriangulatedSurface<2>& mesh)
    : triangles_(triangles_of(mesh)), tree_(boxes_of(triangles_)) {}

std::vector<TriangleLocator::Hit> TriangleLocator::containing_triangles(
    const Point<2>& point) const {
    std::vector<Hit> hits;
    tree_.for_each_box_containing(point, [&](index_t t) {
        const Position position = point_triangle_position(point, triangles_[t]);
        if (position != Position::outside)
            hits.push_back({t, position});
    });
    // The tree reports boxes in its own order, so sorting by index gives the increasing order the
    // header promises.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.triangle < b.triangle; });
    return hits;
}

}  // namespace detail
}  // namespace lithra
