// background_surface.h: a planar triangulated surface with macro
// information, into which curve edges are inserted exactly.
//
//   auto converted = convert_grid_into_triangulated_surface(cell_grid);
//   detail::BackgroundSurface surface{std::move(*converted)};
//   BackgroundSurfaceBuilder builder{surface};
//   builder.add_macro_vertex_info(corners_id, 0, 0);
//   BackgroundSurfaceInserter{surface}.insert_curve_edges(curve, edges);
//   surface.component_edges(*surface.edges().edge_from_vertices({a, b}));
//   index_t nearest = surface.vertex_search().closest_neighbor(point);
//
// It answers every SurfaceMesh<2> query, triangle() like a
// TriangulatedSurface<2>, the MacroInfo<2> queries (macro_info.h) and the
// nearest-vertex search (point_search.h). Each vertex keeps exact
// coordinates beside its double point (see
// detail/exact_segment_insertion.h), so successive insertions stay exact.
//
// Change it only through BackgroundSurfaceBuilder and
// BackgroundSurfaceInserter: a SurfaceMeshBuilder on it would leave the
// exact points, the macro records and the vertex search behind (an inserter
// then refuses a surface whose vertex count no longer matches).
#pragma once

#include <memory>
#include <vector>

#include "platform/background/macro_info.h"
#include "platform/background/point_search.h"
#include "platform/geometry/triangle.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {

class BackgroundSurfaceBuilder;
class BackgroundSurfaceInserter;

namespace detail {

class ExactPlanarPoints;

class BackgroundSurface : public SurfaceMesh<2>,
                          public MacroInfo<2>,
                          public PointSearch<2> {
public:
    // Takes the content of `surface` (points, triangles, edges, adjacencies,
    // attributes and id), with no macro record; `surface` may then only be
    // destroyed. Every double point is taken as exact.
    explicit BackgroundSurface(TriangulatedSurface<2>&& surface);
    ~BackgroundSurface() override;

    // clone is a deep copy, macro records and exact points included.
    std::unique_ptr<BackgroundSurface> clone() const;

    // triangle: the points of the polygon's vertices 0, 1, 2.
    Triangle<2> triangle(index_t polygon) const;

private:
    friend class lithra::BackgroundSurfaceBuilder;
    friend class lithra::BackgroundSurfaceInserter;

    BackgroundSurface();
    std::unique_ptr<SurfaceMesh<2>> clone_mesh() const override;
    std::vector<Point<2>> searched_points() const override;

    std::unique_ptr<ExactPlanarPoints> exact_points_;
};

}  // namespace detail
}  // namespace lithra
