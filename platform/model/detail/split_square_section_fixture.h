// split_square_section_fixture.h: a small hand-made section for the tests of
// the model and geosciences modules (header only, not part of the library).
//
//   Section section;
//   SectionBuilder builder{section};
//   const auto ids = detail::build_split_square_section(builder);
//
// The square [0, 2] x [0, 1] is split by the vertical line x = 1 ("middle",
// two edges through (1, 0.5)) into the surfaces "left" and "right". A fault
// ("fault") runs inside the right surface from (1, 0.5) to its free end
// (1.5, 0.5); the right mesh is split along it except at the free end, so
// (1, 0.5) is two vertices of the right mesh: 4 above the fault, 6 under it.
//
//   (0,1) 4-----------3 (1,1) 3-----------2 (2,1)
//         |  .     .  |       |   .    .  |
//         |     .     2 (1,.5) 4,6 ----5  |       right vertex 5 = (1.5, .5)
//         |  .        |       |    .    . |
//   (0,0) 0-----------1 (1,0) 0-----------1 (2,0)
//
// Corners at the six square vertices and at the fault's ends; the six border
// lines are single edges, the middle line and the fault as said. All
// triangles are counter-clockwise. Unique vertices by coordinates.
#pragma once

#include <array>
#include <vector>

#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/section_builder.h"

namespace lithra {
namespace detail {

struct SplitSquareSection {
    uuid left;
    uuid right;
    uuid middle;
    uuid fault;
    // Border lines: bottom-left, bottom-right, right side, top-right,
    // top-left, left side.
    std::array<uuid, 6> borders;
    // Corners at (0,0), (1,0), (2,0), (2,1), (1,1), (0,1), then the fault's
    // ends (1,0.5) and (1.5,0.5).
    std::array<uuid, 8> corners;
};

inline std::unique_ptr<EdgedCurve<2>> make_polyline(const std::vector<Point<2>>& points) {
    return create_polyline(points);
}

inline std::unique_ptr<TriangulatedSurface<2>> make_triangles(
    const std::vector<Point<2>>& points,
    const std::vector<std::array<index_t, 3>>& triangles) {
    auto mesh = TriangulatedSurface<2>::create();
    auto builder = TriangulatedSurfaceBuilder<2>::create(*mesh);
    for (const auto& point : points)
        builder->create_point(point);
    builder->create_triangles(triangles);
    builder->compute_polygon_adjacencies();
    return mesh;
}

inline SplitSquareSection build_split_square_section(SectionBuilder& builder) {
    SplitSquareSection ids;
    const auto p = [](double x, double y) { return Point<2>{{x, y}}; };
    const std::array<Point<2>, 8> corner_points{
        {p(0, 0), p(1, 0), p(2, 0), p(2, 1), p(1, 1), p(0, 1), p(1, 0.5), p(1.5, 0.5)}};
    for (index_t c = 0; c < corner_points.size(); ++c) {
        ids.corners[c] = builder.add_corner();
        auto point = PointSet<2>::create();
        PointSetBuilder<2>::create(*point)->create_point(corner_points[c]);
        builder.set_corner_mesh(ids.corners[c], std::move(point));
    }

    ids.left = builder.add_surface();
    builder.set_surface_name(ids.left, "left");
    builder.set_surface_mesh(
        ids.left, make_triangles({p(0, 0), p(1, 0), p(1, 0.5), p(1, 1), p(0, 1)},
                                 {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    ids.right = builder.add_surface();
    builder.set_surface_name(ids.right, "right");
    builder.set_surface_mesh(
        ids.right,
        make_triangles(
            {p(1, 0), p(2, 0), p(2, 1), p(1, 1), p(1, 0.5), p(1.5, 0.5), p(1, 0.5)},
            {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {6, 0, 5}}));

    // Border lines join consecutive square corners 0-1-2-3-4-5-0.
    const std::array<std::array<index_t, 2>, 6> border_corners{
        {{{0, 1}}, {{1, 2}}, {{2, 3}}, {{3, 4}}, {{4, 5}}, {{5, 0}}}};
    for (index_t l = 0; l < 6; ++l) {
        const auto& ends = border_corners[l];
        ids.borders[l] = builder.add_line();
        builder.set_line_mesh(ids.borders[l], make_polyline({corner_points[ends[0]],
                                                             corner_points[ends[1]]}));
        for (const index_t c : ends) {
            builder.add_corner_line_boundary_relationship(ids.corners[c], ids.borders[l]);
        }
        const bool on_left = l == 0 || l == 4 || l == 5;
        builder.add_line_surface_boundary_relationship(ids.borders[l],
                                                       on_left ? ids.left : ids.right);
    }
    ids.middle = builder.add_line();
    builder.set_line_name(ids.middle, "middle");
    builder.set_line_mesh(ids.middle, make_polyline({p(1, 0), p(1, 0.5), p(1, 1)}));
    builder.add_corner_line_boundary_relationship(ids.corners[1], ids.middle);
    builder.add_corner_line_boundary_relationship(ids.corners[4], ids.middle);
    builder.add_line_surface_boundary_relationship(ids.middle, ids.left);
    builder.add_line_surface_boundary_relationship(ids.middle, ids.right);

    ids.fault = builder.add_line();
    builder.set_line_name(ids.fault, "fault");
    builder.set_line_mesh(ids.fault, make_polyline({p(1, 0.5), p(1.5, 0.5)}));
    builder.add_corner_line_boundary_relationship(ids.corners[6], ids.fault);
    builder.add_corner_line_boundary_relationship(ids.corners[7], ids.fault);
    builder.add_line_surface_internal_relationship(ids.fault, ids.right);
    builder.add_corner_surface_internal_relationship(ids.corners[7], ids.right);

    builder.compute_unique_vertices_from_coordinates();
    return ids;
}

}  // namespace detail
}  // namespace lithra
