// background_test_meshes.h: small meshes built in code for the tests of the
// background module.
//
//   auto solid = detail::test::box_solid(3);        // [0, 3]^3, 6 tetrahedra per cube
//   auto quad = detail::test::quad_surface({p0, p1, p2, p3});
//   auto ball = detail::test::sphere(centre, 0.8, 8, 6);
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {
namespace test {

// box_solid: [0, n]^3 cut into unit cubes, each cube into six tetrahedra
// around its main diagonal, so that neighbouring cubes share facet diagonals.
inline std::unique_ptr<TetrahedralSolid<3>> box_solid(index_t n) {
    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    auto id = [n](index_t i, index_t j, index_t k) {
        return (i * (n + 1) + j) * (n + 1) + k;
    };
    for (index_t i = 0; i <= n; ++i) {
        for (index_t j = 0; j <= n; ++j) {
            for (index_t k = 0; k <= n; ++k) {
                builder->create_point(Point<3>{{1.0 * i, 1.0 * j, 1.0 * k}});
            }
        }
    }
    const std::array<std::array<int, 3>, 6> paths{
        {{{0, 1, 2}}, {{0, 2, 1}}, {{1, 0, 2}}, {{1, 2, 0}}, {{2, 0, 1}}, {{2, 1, 0}}}};
    std::vector<std::array<index_t, 4>> tets;
    for (index_t i = 0; i < n; ++i) {
        for (index_t j = 0; j < n; ++j) {
            for (index_t k = 0; k < n; ++k) {
                for (const auto& path : paths) {
                    std::array<index_t, 3> c{{i, j, k}};
                    std::array<index_t, 4> tet;
                    tet[0] = id(c[0], c[1], c[2]);
                    for (int s = 0; s < 3; ++s) {
                        ++c[path[s]];
                        tet[s + 1] = id(c[0], c[1], c[2]);
                    }
                    tets.push_back(tet);
                }
            }
        }
    }
    builder->create_tetrahedra(tets);
    builder->compute_polyhedron_adjacencies();
    return solid;
}

inline std::unique_ptr<TriangulatedSurface<3>> surface(
    const std::vector<Point<3>>& points,
    const std::vector<std::array<index_t, 3>>& triangles) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    for (const auto& point : points)
        builder->create_point(point);
    for (const auto& triangle : triangles)
        builder->create_triangle(triangle);
    builder->compute_polygon_adjacencies();
    return mesh;
}

// quad_surface: the quadrilateral p0 p1 p2 p3 as the triangles (0, 1, 2) and
// (0, 2, 3).
inline std::unique_ptr<TriangulatedSurface<3>> quad_surface(
    const std::array<Point<3>, 4>& p) {
    return surface({p[0], p[1], p[2], p[3]}, {{{0, 1, 2}}, {{0, 2, 3}}});
}

// box_quad: the axis-aligned rectangle at coordinate `value` of axis `axis`,
// spanning [low, high] on the two other axes (in increasing axis order).
inline std::unique_ptr<TriangulatedSurface<3>> box_quad(int axis, double value,
                                                        std::array<double, 2> low,
                                                        std::array<double, 2> high) {
    const int u = (axis + 1) % 3 < (axis + 2) % 3 ? (axis + 1) % 3 : (axis + 2) % 3;
    const int v = 3 - axis - u;
    auto corner = [&](double a, double b) {
        std::array<double, 3> c;
        c[axis] = value;
        c[u] = a;
        c[v] = b;
        return Point<3>{c};
    };
    return quad_surface({corner(low[0], low[1]), corner(high[0], low[1]),
                         corner(high[0], high[1]), corner(low[0], high[1])});
}

// sphere: a closed latitude-longitude sphere, nb_around triangles around
// each pole and 2 nb_around per band between two of the nb_rings - 1 rings.
inline std::unique_ptr<TriangulatedSurface<3>> sphere(const Point<3>& centre,
                                                      double radius, index_t nb_around,
                                                      index_t nb_rings) {
    const double pi = std::acos(-1.0);
    auto at = [&](double theta, double phi) {
        return Point<3>{{centre.value(0) + radius * std::sin(theta) * std::cos(phi),
                         centre.value(1) + radius * std::sin(theta) * std::sin(phi),
                         centre.value(2) + radius * std::cos(theta)}};
    };
    std::vector<Point<3>> points{at(0, 0)};
    for (index_t r = 1; r < nb_rings; ++r) {
        for (index_t a = 0; a < nb_around; ++a)
            points.push_back(at(pi * r / nb_rings, 2 * pi * (a + 0.5 * r) / nb_around));
    }
    points.push_back(at(pi, 0));
    const index_t south = static_cast<index_t>(points.size() - 1);
    auto ring = [&](index_t r, index_t a) {
        return 1 + (r - 1) * nb_around + a % nb_around;
    };
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t a = 0; a < nb_around; ++a) {
        triangles.push_back({{0, ring(1, a), ring(1, a + 1)}});
        triangles.push_back({{south, ring(nb_rings - 1, a + 1), ring(nb_rings - 1, a)}});
    }
    for (index_t r = 1; r + 1 < nb_rings; ++r) {
        for (index_t a = 0; a < nb_around; ++a) {
            triangles.push_back({{ring(r, a), ring(r + 1, a), ring(r + 1, a + 1)}});
            triangles.push_back({{ring(r, a), ring(r + 1, a + 1), ring(r, a + 1)}});
        }
    }
    return surface(points, triangles);
}

}  // namespace test
}  // namespace detail
}  // namespace lithra
