/*
 * Builds and deep-copies a planar background surface so that its exact point store, its macro
 * records and its nearest-vertex search stay sized to the same vertices and edges as the mesh.
 */
#include "platform/background/background_surface.h"

#include "platform/background/detail/exact_segment_insertion.h"

namespace lithra {
namespace detail {

BackgroundSurface::BackgroundSurface()
    : SurfaceMesh<2>(true), exact_points_(std::make_unique<ExactPlanarPoints>()) {}

BackgroundSurface::BackgroundSurface(TriangulatedSurface<2>&& surface)
    : BackgroundSurface() {
    copy_content(surface);
    // Appending in vertex order pairs exact point v with vertex v, which the exact insertion
    // needs.
    for (index_t v = 0; v < nb_vertices(); ++v) {
        exact_points_->append(point(v));
    }
    // Sized only after the content is copied, with every record list empty.
    resize_macro_info(nb_vertices(), edges().nb_edges());
}

BackgroundSurface::~BackgroundSurface() = default;

std::unique_ptr<BackgroundSurface> BackgroundSurface::clone() const {
    std::unique_ptr<BackgroundSurface> copy{new BackgroundSurface};
    copy->copy_content(*this);
    // The exact points are cloned, not shared, so inserting into the copy leaves the original's
    // exact coordinates as they were.
    copy->exact_points_ = exact_points_->clone();
    copy->copy_macro_info(*this);
    return copy;
}

std::unique_ptr<SurfaceMesh<2>> BackgroundSurface::clone_mesh() const {
    return clone();
}

Triangle<2> BackgroundSurface::triangle(index_t polygon) const {
    const auto vertices = polygon_vertices(polygon);
    return Triangle<2>{point(vertices[0]), point(vertices[1]), point(vertices[2])};
}

std::vector<Point<2>> BackgroundSurface::searched_points() const {
    std::vector<Point<2>> points;
    points.reserve(nb_vertices());
    for (index_t v = 0; v < nb_vertices(); ++v) {
        points.push_back(point(v));
    }
    return points;
}

}  // namespace detail
}  // namespace lithra
