/*
 * Checks swap_diagonals_within_cells on a three-triangle kite over four cases, in which only the
 * coplanar, convex pair held by one cell swaps its diagonal a-b for c-d. After each call it also
 * checks that the uuid, the five vertices and the three triangles are kept and that every triangle
 * still faces +z. It further checks that the total area is unchanged, that adjacencies are mutual
 * across exactly two interior edges, and that a second call finds nothing to swap.
 */
#include "insertion/model/detail/surface_part_swaps.h"

#include <gtest/gtest.h>

#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {
namespace {

// Quadrilateral a, d, b, c cut along its long diagonal a-b, and a third
// triangle across b-c: t0 = (a, b, c), t1 = (b, a, d), t2 = (c, b, e).
std::unique_ptr<TriangulatedSurface<3>> kite(const Point<3>& d) {
    // Vertex indices are a 0, b 1, c 2, d 3, e 4; all faces turn counterclockwise seen from +z
    // when d lies below the a-b axis.
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    for (const auto& p : {Point<3>{{0, 0, 0}}, Point<3>{{4, 0, 0}}, Point<3>{{2, 1, 0}}, d,
                          Point<3>{{6, 1, 0}}})
        builder->create_point(p);
    builder->create_triangles({{{0, 1, 2}}, {{1, 0, 3}}, {{2, 1, 4}}});
    builder->compute_polygon_adjacencies();
    return mesh;
}

// Half the z component of the cross product, positive for a counterclockwise triangle seen from
// +z. Example: t0 = (0,0,0), (4,0,0), (2,1,0) gives 4 / 2 = 2; the kite with d = (2, -1, 0) totals
// 6.
double signed_area_z(const TriangulatedSurface<3>& mesh, index_t t) {
    const auto v = mesh.polygon_vertices(t);
    return cross(Vector<3>{mesh.point(v[0]), mesh.point(v[1])},
                 Vector<3>{mesh.point(v[0]), mesh.point(v[2])})
               .value(2) /
           2;
}

bool has_edge(const TriangulatedSurface<3>& mesh, index_t x, index_t y) {
    for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
        const auto v = mesh.polygon_vertices(t);
        for (local_index_t k = 0; k < 3; ++k) {
            if ((v[k] == x && v[(k + 1) % 3] == y) || (v[k] == y && v[(k + 1) % 3] == x))
                return true;
        }
    }
    return false;
}

TEST(SwapDiagonalsWithinCells, SwapsOnlyCoplanarConvexPairsHeldByOneCell) {
    const auto one_cell = [](index_t) { return index_t{0}; };
    const auto holds_all = [](index_t, const Point<3>&) { return true; };
    // Each vertex in a cell of its own, holding only that vertex.
    const auto own_cell = [](index_t vertex) { return vertex; };
    struct Case {
        const char* name;
        Point<3> d;
        bool one_cell;
        bool swapped;
    };
    // In the last three cases the edge b-c shared with e is also tried: it is coplanar and convex,
    // but swapping it would drop the smallest angle from about 26.6° to about 9.5°, so nothing
    // swaps. In the non-convex case the turn of (d, b, c) is negative (-0.98) while the others are
    // positive.
    const Case cases[] = {
        {"convex, coplanar, one cell", Point<3>{{2, -1, 0}}, true, true},
        {"no cell holds all four", Point<3>{{2, -1, 0}}, false, false},
        {"not coplanar", Point<3>{{2, -1, 1e-3}}, true, false},
        {"not convex", Point<3>{{5, -0.01, 0}}, true, false},
    };
    for (const auto& c : cases) {
        auto mesh = kite(c.d);
        const uuid id = mesh->id();
        double area = 0;
        for (index_t t = 0; t < 3; ++t)
            area += signed_area_z(*mesh, t);
        // In the first case the queue holds a-b, then b-c. Swapping a-b turns t0 into (a, d, c),
        // which makes the b-c entry stale, and the newly queued edge b-c of (d, b, c) fails
        // convexity since b, e and d are collinear, hence exactly 1 swap.
        const index_t nb = c.one_cell
                               ? swap_diagonals_within_cells(mesh, one_cell, holds_all)
                               : swap_diagonals_within_cells(
                                     mesh, own_cell, [&](index_t cell, const Point<3>& p) {
                                         // Cell indices are vertex indices here, so cell v holds
                                         // only the point of vertex v and no cell holds four
                                         // distinct points.
                                         return p == mesh->point(cell);
                                     });
        EXPECT_EQ(nb, c.swapped ? 1u : 0u) << c.name;
        // A swap replaces edge a-b (0-1) by c-d (2-3).
        EXPECT_EQ(has_edge(*mesh, 2, 3), c.swapped) << c.name;
        EXPECT_EQ(has_edge(*mesh, 0, 1), !c.swapped) << c.name;
        // Same vertices, same surface, same orientation, same id.
        EXPECT_EQ(mesh->id(), id) << c.name;
        ASSERT_EQ(mesh->nb_vertices(), 5u);
        EXPECT_EQ(mesh->point(3), c.d);
        ASSERT_EQ(mesh->nb_polygons(), 3u);
        double area_after = 0;
        for (index_t t = 0; t < 3; ++t) {
            // A positive signed area for every triangle shows that orientation is kept.
            EXPECT_GT(signed_area_z(*mesh, t), 0) << c.name;
            area_after += signed_area_z(*mesh, t);
        }
        EXPECT_NEAR(area_after, area, 1e-12) << c.name;
        // Adjacencies link the triangles across their shared edges, both
        // ways, and the outer edges stay border.
        index_t nb_links = 0;
        for (index_t t = 0; t < 3; ++t) {
            for (local_index_t k = 0; k < 3; ++k) {
                const auto across = mesh->polygon_adjacent({t, k});
                if (!across)
                    continue;
                ++nb_links;
                const index_t from = mesh->polygon_edge_vertex({t, k}, 0);
                const index_t to = mesh->polygon_edge_vertex({t, k}, 1);
                bool back = false;
                for (local_index_t j = 0; j < 3; ++j) {
                    back |= mesh->polygon_edge_vertex({*across, j}, 0) == to &&
                            mesh->polygon_edge_vertex({*across, j}, 1) == from &&
                            mesh->polygon_adjacent({*across, j}) == t;
                }
                EXPECT_TRUE(back) << c.name;
            }
        }
        // Two interior edges, each seen from both of its triangles, give 4 links, before and after
        // a swap.
        EXPECT_EQ(nb_links, 4u) << c.name;
        // Nothing left to improve.
        if (c.one_cell) {
            // A repeat call returns 0, which also leaves the mesh object as it is.
            EXPECT_EQ(swap_diagonals_within_cells(mesh, one_cell, holds_all), 0u) << c.name;
        }
    }
}

}  // namespace
}  // namespace detail
}  // namespace lithra
