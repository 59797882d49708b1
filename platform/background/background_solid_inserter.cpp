/*
 * Copies a triangulated surface's points and triangles into plain arrays and hands them to the
 * exact kernel through BackgroundSolid::insert, which queues the matching update of the solid.
 */
#include "platform/background/background_solid_inserter.h"

namespace lithra {
namespace detail {

void BackgroundSolidInserter::insert_surface(const TriangulatedSurface<3>& surface) {
    std::vector<Point<3>> points;
    points.reserve(surface.nb_vertices());
    for (index_t v = 0; v < surface.nb_vertices(); ++v)
        points.push_back(surface.point(v));
    std::vector<std::array<index_t, 3>> triangles;
    triangles.reserve(surface.nb_polygons());
    for (index_t p = 0; p < surface.nb_polygons(); ++p) {
        const auto vertices = surface.polygon_vertices(p);
        triangles.push_back({{vertices[0], vertices[1], vertices[2]}});
    }
    // Capturing by reference holds because insert runs the lambda before it returns.
    background_.insert([&](ExactTetrahedra& kernel) {
        return kernel.insert_surface(surface.id(), points, triangles);
    });
}

}  // namespace detail
}  // namespace lithra
