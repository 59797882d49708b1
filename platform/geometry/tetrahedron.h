// tetrahedron.h: a tetrahedron given by four points, with its local facet and
// edge numbering.
//
//   Tetrahedron t{a, b, c, d};
//   Triangle<3> f = t.facet(2);            // vertices a, b, d: opposite c
//   auto ends = Tetrahedron::edge_vertices[4];   // {1, 3}
//
// Local numbering, shared by the position codes of point_tetrahedron_position:
// - facet f is the facet opposite vertex f (codes facet0..facet3);
// - edges 0..5 join vertices (0,1), (0,2), (0,3), (1,2), (1,3), (2,3)
//   (codes edge01..edge23, in that order).
// The vertices of facet f are listed by facet_vertices[f] in increasing local
// order; for a positively oriented tetrahedron (orientation_3d of its four
// vertices is positive) facets 0 and 2 then face outward and facets 1 and 3
// inward. A tetrahedron owns copies of its points; a flat one is allowed (see
// predicates.h).
#pragma once

#include <array>

#include "platform/geometry/triangle.h"

namespace lithra {

class Tetrahedron {
public:
    static constexpr std::array<std::array<local_index_t, 3>, 4> facet_vertices{
        {{{1, 2, 3}}, {{0, 2, 3}}, {{0, 1, 3}}, {{0, 1, 2}}}};
    static constexpr std::array<std::array<local_index_t, 2>, 6> edge_vertices{
        {{{0, 1}}, {{0, 2}}, {{0, 3}}, {{1, 2}}, {{1, 3}}, {{2, 3}}}};

    Tetrahedron(const Point<3>& vertex0, const Point<3>& vertex1, const Point<3>& vertex2,
                const Point<3>& vertex3)
        : vertices_{{vertex0, vertex1, vertex2, vertex3}} {}

    const std::array<Point<3>, 4>& vertices() const { return vertices_; }
    // vertex: `index` is 0 to 3.
    const Point<3>& vertex(local_index_t index) const { return vertices_[index]; }
    void set_vertex(local_index_t index, const Point<3>& point) {
        vertices_[index] = point;
    }

    // facet: the triangle of facet `index` (0 to 3), vertices in the order of
    // facet_vertices[index].
    Triangle<3> facet(local_index_t index) const {
        const auto& local = facet_vertices[index];
        return Triangle<3>{vertices_[local[0]], vertices_[local[1]], vertices_[local[2]]};
    }

    Point<3> barycenter() const {
        return (vertices_[0] + vertices_[1] + vertices_[2] + vertices_[3]) / 4.0;
    }

private:
    std::array<Point<3>, 4> vertices_;
};

}  // namespace lithra
