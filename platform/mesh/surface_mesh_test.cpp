/*
 * Tests for SurfaceMesh and its builders that check topology, adjacencies, vertex stars, edges and
 * attributes after each kind of builder call. Most tests start from SquareGrid, which builds a
 * triangulated 2x2 grid, tags every polygon and edge with attribute values that encode their
 * identity, and offers check_consistency to re-verify everything after a change. When vertices are
 * renumbered, a test must update SquareGrid::original before calling check_consistency, because
 * the edge codes are computed through it. Other tests build small fans, two cones sharing an apex,
 * or general polygons to cover one-by-one linking, signed area, bad input and cloning.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// Lists only the polygon ids of a vertex listing and sorts them, so tests can compare the set of
// polygons without depending on where the walk starts.
template <typename Container>
std::vector<index_t> sorted_polygons(const Container& around) {
    std::vector<index_t> polygons;
    for (const auto& pv : around)
        polygons.push_back(pv.polygon_id);
    std::sort(polygons.begin(), polygons.end());
    return polygons;
}

// Copies any range of indices into a sorted vector, for comparisons that ignore order.
template <typename Container>
std::vector<index_t> sorted(const Container& values) {
    std::vector<index_t> result(values.begin(), values.end());
    std::sort(result.begin(), result.end());
    return result;
}

// 2x2 unit squares, vertex i + 3j at (i, j), each square (a, b, c, d) split
// along a-c into the counter-clockwise triangles (a, b, c) and (a, c, d):
//   6 - 7 - 8
//   | / | / |      T0 (0,1,4) T1 (0,4,3) T2 (1,2,5) T3 (1,5,4)
//   3 - 4 - 5      T4 (3,4,7) T5 (3,7,6) T6 (4,5,8) T7 (4,8,7)
//   | / | / |
//   0 - 1 - 2
// Polygons carry "tag" = 10 p, edges "ends" = 100 min + max of their vertices
// numbered as at creation (`original` maps current vertex numbers to those).
struct SquareGrid {
    // Points are created row by row, so vertex i + 3j lies at (i, j).
    SquareGrid() {
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i)
                builder->create_point(Point<2>{{double(i), double(j)}});
        }
        // Triangles are created two per square in the order (i, j) = (0,0), (1,0), (0,1), (1,1);
        // for example i = 1, j = 0 gives a = 1, T2 (1,2,5) and T3 (1,5,4).
        for (index_t j = 0; j < 2; ++j) {
            for (index_t i = 0; i < 2; ++i) {
                const index_t a = i + 3 * j;
                builder->create_triangle({a, a + 1, a + 4});
                builder->create_triangle({a, a + 4, a + 3});
            }
        }
        // Adjacencies are computed once after all triangles exist, because create_triangle leaves
        // new polygons unlinked.
        builder->compute_polygon_adjacencies();
        // The attribute is created after the eight polygons exist; the default -1 would only show
        // up on polygons created later.
        tag = mesh->polygon_attribute_manager()
                  .find_or_create_attribute<VariableAttribute, int>("tag", -1);
        for (index_t p = 0; p < 8; ++p)
            tag->set_value(p, 10 * int(p));
        ends = mesh->edges()
                   .edge_attribute_manager()
                   .find_or_create_attribute<VariableAttribute, index_t>("ends", NO_ID);
        // Stored edges number 16: 12 grid sides plus 4 diagonals. Each gets its code so that later
        // tests can see whether attribute values followed their edges through deletions.
        for (index_t e = 0; e < mesh->edges().nb_edges(); ++e)
            ends->set_value(e, code(e));
    }

    // Example: an edge between vertices 8 and 4 gives 100 * 4 + 8 = 408, whichever end is stored
    // first.
    index_t code(index_t edge) const {
        const auto& vertices = mesh->edges().edge_vertices(edge);
        const index_t a = original[vertices[0]];
        const index_t b = original[vertices[1]];
        return 100 * std::min(a, b) + std::max(a, b);
    }

    // check_consistency: every edge attribute still matches its edge, every
    // polygon edge has its stored edge, every adjacency shares the edge, and
    // every vertex star holds the vertex (on the border: after a border edge).
    void check_consistency() const {
        const auto& edges = mesh->edges();
        for (index_t e = 0; e < edges.nb_edges(); ++e)
            EXPECT_EQ(ends->value(e), code(e));
        // Only k < 3 is checked, so this relies on the mesh being triangulated.
        for (index_t p = 0; p < mesh->nb_polygons(); ++p) {
            for (local_index_t k = 0; k < 3; ++k) {
                const auto vertices = mesh->polygon_edge_vertices({p, k});
                EXPECT_EQ(edges.edge_from_vertices(vertices), mesh->polygon_edge({p, k}));
                if (const auto across = mesh->polygon_adjacent_edge({p, k})) {
                    // Adjacency must be symmetric: the edge found across must point back to
                    // exactly this polygon edge.
                    EXPECT_EQ(mesh->polygon_adjacent_edge(*across), (PolygonEdge{p, k}));
                }
            }
        }
        // Vertices without any polygon have no star and are skipped.
        for (index_t v = 0; v < mesh->nb_vertices(); ++v) {
            const auto star = mesh->polygon_around_vertex(v);
            if (!star)
                continue;
            EXPECT_EQ(mesh->polygon_vertex(*star), v);
            // On the border, the edge before the stored polygon vertex must itself be border, so
            // walks around the vertex start at one end of the open fan.
            if (mesh->is_vertex_on_border(v)) {
                EXPECT_TRUE(mesh->is_edge_on_border(
                    mesh->previous_polygon_edge({star->polygon_id, star->vertex_id})));
            }
        }
    }

    // The mesh is declared before the builder because members are initialised in declaration order
    // and the builder needs *mesh.
    std::unique_ptr<TriangulatedSurface<2>> mesh = TriangulatedSurface<2>::create();
    std::unique_ptr<TriangulatedSurfaceBuilder<2>> builder =
        TriangulatedSurfaceBuilder<2>::create(*mesh);
    std::shared_ptr<VariableAttribute<int>> tag;
    std::shared_ptr<VariableAttribute<index_t>> ends;
    // Identity at first; DeletionsKeepAdjacenciesEdgesStarsAndAttributes replaces it once vertices
    // are renumbered.
    std::vector<index_t> original{0, 1, 2, 3, 4, 5, 6, 7, 8};
};

TEST(SurfaceMesh, GridTopologyAfterComputedAdjacencies) {
    SquareGrid grid;
    const auto& mesh = *grid.mesh;
    ASSERT_EQ(mesh.nb_polygons(), 8u);
    // Edge count after creation: 12 sides plus 4 diagonals.
    EXPECT_EQ(mesh.edges().nb_edges(), 16u);
    grid.check_consistency();

    // Edge lookup ignores the order of the two vertices.
    EXPECT_EQ(mesh.edges().edge_from_vertices({4, 8}),
              mesh.edges().edge_from_vertices({8, 4}));
    EXPECT_TRUE(mesh.edges().edge_from_vertices({4, 8}));
    EXPECT_FALSE(mesh.edges().edge_from_vertices({0, 8}));

    // T0 edge 0 is 0-1 on the bottom border.
    EXPECT_EQ(mesh.polygon_adjacent({0, 0}), absl::nullopt);
    // T0 edge 1 is 1-4, which T3 (1,5,4) holds as its edge 2 from 4 to 1.
    EXPECT_EQ(mesh.polygon_adjacent({0, 1}), 3u);
    EXPECT_EQ(mesh.polygon_adjacent_edge({0, 1}), (PolygonEdge{3, 2}));
    EXPECT_EQ(mesh.polygon_adjacent({0, 2}), 1u);

    // In the 3x3 grid only the centre vertex 4 is interior.
    for (index_t v = 0; v < 9; ++v)
        EXPECT_EQ(mesh.is_vertex_on_border(v), v != 4) << v;
    EXPECT_EQ(sorted_polygons(mesh.polygons_around_vertex(4)),
              (std::vector<index_t>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(sorted(mesh.vertices_around_vertex(4)),
              (std::vector<index_t>{0, 1, 3, 5, 7, 8}));

    // Border vertex 1: from the triangle after border edge 0-1 to the one
    // before border edge 1-2, turning through the edges leaving vertex 1.
    EXPECT_EQ(mesh.polygon_around_vertex(1), (PolygonVertex{0, 1}));
    EXPECT_EQ(mesh.polygons_around_vertex(1),
              (PolygonsAroundVertex{{0, 1}, {3, 0}, {2, 0}}));
    EXPECT_EQ(mesh.vertices_around_vertex(1), (VerticesAroundVertex{0, 4, 5, 2}));

    EXPECT_EQ(mesh.polygon_area(0), 0.5);
    // T7 is (4,8,7) at (1,1), (2,2), (1,2); the mean is (4/3, 5/3).
    EXPECT_EQ(mesh.polygon_barycenter(7), (Point<2>{{4.0 / 3, 5.0 / 3}}));
    // Vertex 1 of T3 (1,5,4) is vertex 5, at (2,1).
    EXPECT_EQ(mesh.triangle(3).vertex(1), (Point<2>{{2, 1}}));
    EXPECT_EQ(mesh.polygon_edge_vertex({3, 2}, 1), 1u);
    // Local edges wrap around: after edge 2 of a triangle comes edge 0.
    EXPECT_EQ(mesh.next_polygon_edge({3, 2}), (PolygonEdge{3, 0}));
    EXPECT_EQ(mesh.previous_polygon_vertex({3, 0}), (PolygonVertex{3, 2}));
}

TEST(SurfaceMesh, DeletionsKeepAdjacenciesEdgesStarsAndAttributes) {
    SquareGrid grid;
    const auto& mesh = *grid.mesh;
    auto weight = mesh.vertex_attribute_manager()
                      .find_or_create_attribute<VariableAttribute, double>("weight", 0);
    for (index_t v = 0; v < 9; ++v)
        weight->set_value(v, v);

    // T3 and T6 go: edges 4-5 and 5-8 lose their last triangle.
    const auto old_to_new = grid.builder->delete_polygons(
        {false, false, false, true, false, false, true, false});
    // Survivors keep their order: old 4, 5 and 7 become 3, 4 and 5.
    EXPECT_EQ(old_to_new, (std::vector<index_t>{0, 1, 2, NO_ID, 3, 4, NO_ID, 5}));
    ASSERT_EQ(mesh.nb_polygons(), 6u);
    // Two triangles are gone, and with them the two edges that only they used.
    EXPECT_EQ(mesh.edges().nb_edges(), 14u);
    EXPECT_FALSE(mesh.edges().edge_from_vertices({4, 5}));
    // Polygon attribute values move with their polygons: new 3 is old T4 (tag 40), new 5 is old T7
    // (tag 70).
    EXPECT_EQ(grid.tag->value(3), 40);
    EXPECT_EQ(grid.tag->value(5), 70);
    grid.check_consistency();

    EXPECT_TRUE(mesh.is_edge_on_border({0, 1}));  // was shared with T3
    EXPECT_EQ(mesh.polygon_adjacent({1, 0}), 0u);
    EXPECT_EQ(mesh.polygon_adjacent({5, 2}), 3u);  // T7 with T4, renumbered
    // With T3 and T6 gone, the fan around vertex 4 is open.
    EXPECT_TRUE(mesh.is_vertex_on_border(4));
    const auto around_four = mesh.polygons_around_vertex(4);
    EXPECT_EQ(sorted_polygons(around_four), (std::vector<index_t>{0, 1, 3, 5}));
    EXPECT_EQ(around_four.front(), *mesh.polygon_around_vertex(4));
    // Only T2 (1,2,5) still touches vertex 5, at its local vertex 2.
    EXPECT_EQ(mesh.polygons_around_vertex(5), (PolygonsAroundVertex{{2, 2}}));

    // Without T2, vertices 2 and 5 belong to no polygon.
    grid.builder->delete_polygons({false, false, true, false, false, false});
    const auto vertex_map = grid.builder->delete_isolated_vertices();
    EXPECT_EQ(vertex_map, (std::vector<index_t>{0, 1, NO_ID, 2, 3, NO_ID, 4, 5, 6}));
    ASSERT_EQ(mesh.nb_vertices(), 7u);
    // Vertex attribute values follow renumbering: new vertex 6 is old 8, whose weight is 8.
    EXPECT_EQ(weight->value(6), 8.0);
    EXPECT_EQ(mesh.point(4), (Point<2>{{0, 2}}));
    // Polygon 4 is old T7 (4,8,7), renumbered to (3,6,5).
    EXPECT_EQ(mesh.polygon_vertices(4), (PolygonVertices{3, 6, 5}));
    EXPECT_TRUE(mesh.edges().edge_from_vertices({6, 3}));
    // Remaps current vertex numbers to creation numbers so that code() still matches the "ends"
    // values.
    grid.original = {0, 1, 3, 4, 6, 7, 8};
    grid.check_consistency();
}

TEST(SurfaceMesh, SetPolygonVertexUpdatesEdgesAdjacenciesAndStars) {
    SquareGrid grid;
    const auto& mesh = *grid.mesh;
    const index_t nine = grid.builder->create_point(Point<2>{{0.5, 0.5}});

    // Vertex 4 of T0 becomes 9: edges 1-4 and 0-4 remain used by T3 and T1.
    grid.builder->set_polygon_vertex({0, 2}, nine);
    EXPECT_EQ(mesh.edges().nb_edges(), 18u);
    // T0 edge 1 (1-9) and the two edges of T0 that touched vertex 4 lose their adjacency on both
    // sides: T3 edge 2 and T1 edge 0.
    EXPECT_TRUE(mesh.is_edge_on_border({0, 1}));
    EXPECT_TRUE(mesh.is_edge_on_border({3, 2}));
    EXPECT_TRUE(mesh.is_edge_on_border({1, 0}));
    EXPECT_TRUE(mesh.is_vertex_on_border(4));
    // Vertex 4 keeps the five triangles that still use it.
    EXPECT_EQ(mesh.polygons_around_vertex(4).size(), 5u);
    EXPECT_EQ(mesh.polygon_around_vertex(nine), (PolygonVertex{0, 2}));

    // Vertex 2 of T2 becomes 9: edges 1-2 and 2-5 disappear, 1-9 exists,
    // 9-5 is new, and vertex 2 is left alone.
    grid.builder->set_polygon_vertex({2, 1}, nine);
    EXPECT_EQ(mesh.edges().nb_edges(), 17u);
    EXPECT_FALSE(mesh.edges().edge_from_vertices({1, 2}));
    EXPECT_FALSE(mesh.polygon_around_vertex(2));
    // Edges touching vertex 9 are new and hold the default NO_ID, so they are skipped; every other
    // edge must still carry its own code after renumbering.
    for (index_t e = 0; e < mesh.edges().nb_edges(); ++e) {
        const auto& vertices = mesh.edges().edge_vertices(e);
        if (vertices[0] != nine && vertices[1] != nine) {
            EXPECT_EQ(grid.ends->value(e), grid.code(e));
        }
    }
    // T2 is now (1,9,5), so vertex 5 is already in it.
    EXPECT_THROW(grid.builder->set_polygon_vertex({2, 0}, 5), QuarzelException);
}

// A fan of four counter-clockwise triangles around vertex 0, linked one by
// one as a caller that builds its own adjacencies would:
//   A (0,1,2)  B (0,2,3)  C (0,3,4)  D (0,4,1), created in the order B, A, C, D.
// With `flip_c` triangle C is created clockwise.
TEST(SurfaceMesh, FanAroundVertexFollowsAdjacenciesSetOneByOne) {
    // Runs the whole scenario twice, once with all triangles oriented alike and once with C
    // reversed, to exercise links across an orientation flip.
    for (const bool flip_c : {false, true}) {
        SCOPED_TRACE(flip_c ? "C flipped" : "consistent");
        auto mesh = TriangulatedSurface<2>::create();
        auto builder = TriangulatedSurfaceBuilder<2>::create(*mesh);
        // Vertex 0 is the fan centre at the origin; 1 to 4 surround it.
        for (const auto& point : {Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0, 1}},
                                  Point<2>{{-1, 0}}, Point<2>{{0, -1}}}) {
            builder->create_point(point);
        }
        const index_t b = builder->create_triangle({0, 2, 3});
        const index_t a = builder->create_triangle({0, 1, 2});
        const index_t c = flip_c ? builder->create_triangle({0, 4, 3})
                                 : builder->create_triangle({0, 3, 4});
        // Finds the local edge of each polygon with ends 0 and v, in either direction, and links
        // both sides, since set_polygon_adjacent records only one side.
        const auto link = [&](index_t p, index_t q, index_t v) {
            const auto edge = [&](index_t polygon) {
                for (local_index_t k = 0; k < 3; ++k) {
                    const auto ends = mesh->polygon_edge_vertices({polygon, k});
                    if ((ends[0] == 0 && ends[1] == v) ||
                        (ends[0] == v && ends[1] == 0)) {
                        return PolygonEdge{polygon, k};
                    }
                }
                return PolygonEdge{};
            };
            builder->set_polygon_adjacent(edge(p), q);
            builder->set_polygon_adjacent(edge(q), p);
        };
        // Links B with A across 0-2 and B with C across 0-3, leaving an open fan of three.
        link(b, a, 2);
        link(b, c, 3);

        // Open fan: listed from one border end to the other, B in the middle.
        EXPECT_TRUE(mesh->is_vertex_on_border(0));
        const auto open = mesh->polygons_around_vertex(0);
        ASSERT_EQ(open.size(), 3u);
        EXPECT_EQ(open[1].polygon_id, b);
        EXPECT_EQ(open.front(), *mesh->polygon_around_vertex(0));
        EXPECT_EQ(sorted(mesh->vertices_around_vertex(0)),
                  (std::vector<index_t>{1, 2, 3, 4}));

        // D is created after the earlier links, and its two links close the fan.
        const index_t d = builder->create_triangle({0, 4, 1});
        link(d, c, 4);
        link(d, a, 1);
        EXPECT_FALSE(mesh->is_vertex_on_border(0));
        const auto closed = mesh->polygons_around_vertex(0);
        EXPECT_EQ(sorted_polygons(closed), (std::vector<index_t>{0, 1, 2, 3}));
        // Consecutive entries, wrapping from last to first, must be adjacent, so the listing walks
        // around the closed fan even when C is flipped.
        for (std::size_t i = 0; i < closed.size(); ++i) {
            const index_t next = closed[(i + 1) % closed.size()].polygon_id;
            bool adjacent = false;
            for (local_index_t k = 0; k < 3; ++k) {
                adjacent =
                    adjacent || mesh->polygon_adjacent({closed[i].polygon_id, k}) == next;
            }
            EXPECT_TRUE(adjacent) << i;
        }
    }
}

// Two closed cones of 40 triangles sharing apex 0 and an open fan of 10
// around vertex 81, all counter-clockwise seen from outside.
std::unique_ptr<TriangulatedSurface<3>> fans() {
    // Vertex 0 is the apex, 1 to 40 form the z = 1 ring, and 41 to 80 form the z = -1 ring.
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    constexpr index_t k = 40;
    builder->create_point(Point<3>{{0, 0, 0}});
    for (const double z : {1.0, -1.0}) {
        for (index_t i = 0; i < k; ++i) {
            const double angle = 2 * M_PI * i / k;
            builder->create_point(Point<3>{{std::cos(angle), std::sin(angle), z}});
        }
    }
    for (index_t cone = 0; cone < 2; ++cone) {
        for (index_t i = 0; i < k; ++i) {
            const index_t a = 1 + cone * k + i;
            const index_t b = 1 + cone * k + (i + 1) % k;
            // The second cone uses (0, b, a) to reverse its winding.
            builder->create_triangle(cone == 0 ? std::array<index_t, 3>{{0, a, b}}
                                               : std::array<index_t, 3>{{0, b, a}});
        }
    }
    // Index 81; its 11 rim points at angles 0 to 3 radians stay under a half turn, so the fan of
    // 10 triangles does not close.
    const index_t centre = builder->create_point(Point<3>{{5, 5, 0}});
    for (index_t i = 0; i <= 10; ++i)
        builder->create_point(Point<3>{{5 + std::cos(0.3 * i), 5 + std::sin(0.3 * i), 0}});
    for (index_t i = 0; i < 10; ++i)
        builder->create_triangle({centre, centre + 1 + i, centre + 2 + i});
    return mesh;
}

TEST(SurfaceMesh, AdjacenciesSetOneByOneGiveTheComputedFansAndStars) {
    const auto computed = fans();
    TriangulatedSurfaceBuilder<3>::create(*computed)->compute_polygon_adjacencies();
    // Linked side by side, in polygon order, as a file reader does; then a
    // cone is opened along one edge.
    const auto linked = fans();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*linked);
    // Copies every computed adjacency side by side; each shared edge is visited from both
    // polygons, so both sides end up linked.
    for (index_t p = 0; p < computed->nb_polygons(); ++p) {
        for (local_index_t e = 0; e < 3; ++e) {
            if (const auto adjacent = computed->polygon_adjacent({p, e}))
                builder->set_polygon_adjacent({p, e}, *adjacent);
        }
    }
    // Compares, for every vertex, the set of polygons listed, the border status, and that a border
    // listing starts after a border edge.
    const auto check = [&](const SurfaceMesh<3>& expected) {
        for (index_t v = 0; v < linked->nb_vertices(); ++v) {
            SCOPED_TRACE(v);
            const auto around = linked->polygons_around_vertex(v);
            EXPECT_EQ(sorted_polygons(around),
                      sorted_polygons(expected.polygons_around_vertex(v)));
            EXPECT_EQ(linked->is_vertex_on_border(v), expected.is_vertex_on_border(v));
            // On the border the listing starts at the end whose edge ending
            // at v is border.
            if (linked->is_vertex_on_border(v)) {
                EXPECT_TRUE(linked->is_edge_on_border(
                    linked->previous_polygon_edge(PolygonEdge{around.front().polygon_id,
                                                              around.front().vertex_id})));
            }
        }
    };
    check(*computed);
    // Triangles 5 (0,6,7) and 6 (0,7,8) of the first cone share edge 0-7; both sides are unset to
    // open that cone there.
    for (const auto& [p, q] : {std::make_pair(index_t{5}, index_t{6}),
                               std::make_pair(index_t{6}, index_t{5})}) {
        for (local_index_t e = 0; e < 3; ++e) {
            if (linked->polygon_adjacent({p, e}) == q)
                builder->unset_polygon_adjacent({p, e});
        }
    }
    // Reference mesh opened the same way, but starting from computed adjacencies.
    auto opened = fans();
    auto opened_builder = TriangulatedSurfaceBuilder<3>::create(*opened);
    opened_builder->compute_polygon_adjacencies();
    for (const auto& [p, q] : {std::make_pair(index_t{5}, index_t{6}),
                               std::make_pair(index_t{6}, index_t{5})}) {
        for (local_index_t e = 0; e < 3; ++e) {
            if (opened->polygon_adjacent({p, e}) == q)
                opened_builder->unset_polygon_adjacent({p, e});
        }
    }
    check(*opened);
    // Apex 0 touches 80 triangles, but the walk covers 40, staying within one cone's fan.
    EXPECT_EQ(linked->polygons_around_vertex(0).size(), 40u);
}

TEST(SurfaceMesh, PolygonAreaIsSignedIn2DAndAbsoluteIn3D) {
    auto plane = SurfaceMesh<2>::create();
    auto plane_builder = SurfaceMeshBuilder<2>::create(*plane);
    for (const auto& point :
         {Point<2>{{0, 0}}, Point<2>{{2, 0}}, Point<2>{{2, 1}}, Point<2>{{0, 1}}}) {
        plane_builder->create_point(point);
    }
    // The same rectangle, 2 by 1, listed in opposite orders.
    const std::array<index_t, 4> counter_clockwise{0, 1, 2, 3};
    const std::array<index_t, 4> clockwise{0, 3, 2, 1};
    plane_builder->create_polygon(counter_clockwise);
    plane_builder->create_polygon(clockwise);
    EXPECT_EQ(plane->polygon_area(0), 2.0);
    // In 2D the area is signed: clockwise gives -2.
    EXPECT_EQ(plane->polygon_area(1), -2.0);
    EXPECT_EQ(plane->nb_polygon_edges(0), 4u);
    // The barycenter does not depend on orientation.
    EXPECT_EQ(plane->polygon_barycenter(1), (Point<2>{{1, 0.5}}));

    auto space = SurfaceMesh<3>::create();
    auto space_builder = SurfaceMeshBuilder<3>::create(*space);
    // The same 2 by 1 rectangle in the plane x = 0; in 3D the area is positive whatever the order.
    for (const auto& point : {Point<3>{{0, 0, 5}}, Point<3>{{0, 2, 5}},
                              Point<3>{{0, 2, 6}}, Point<3>{{0, 0, 6}}}) {
        space_builder->create_point(point);
    }
    space_builder->create_polygon(clockwise);
    EXPECT_EQ(space->polygon_area(0), 2.0);
}

TEST(SurfaceMesh, BadInputThrowsAndChangesNothing) {
    SquareGrid grid;
    auto& builder = *grid.builder;
    // A general SurfaceMesh accepts quads, while the grid's builder only accepts triangles.
    auto general = SurfaceMesh<2>::create();
    auto general_builder = SurfaceMeshBuilder<2>::create(*general);
    general_builder->create_vertices(4);
    const std::vector<index_t> two{0, 1};
    const std::vector<index_t> repeated{0, 1, 1};
    const std::vector<index_t> quad{0, 1, 2, 3};
    EXPECT_THROW(general_builder->create_polygon(two), QuarzelException);
    EXPECT_THROW(general_builder->create_polygon(repeated), QuarzelException);
    EXPECT_THROW(builder.create_polygon(quad), QuarzelException);  // not a triangle
    // The grid has vertices 0 to 8 only.
    EXPECT_THROW(builder.create_triangle({0, 1, 9}), QuarzelException);
    // T0 edge 0 is 0-1, which T7 (4,8,7) does not contain.
    EXPECT_THROW(builder.set_polygon_adjacent({0, 0}, 7),
                 QuarzelException);  // no shared edge
    EXPECT_THROW(builder.set_polygon_vertex({0, 0}, 1),
                 QuarzelException);  // already there
    // One flag for eight polygons.
    EXPECT_THROW(builder.delete_polygons({true}), QuarzelException);
    EXPECT_THROW(grid.mesh->polygon_vertex({8, 0}), QuarzelException);
    // Local edge 3 does not exist in a triangle.
    EXPECT_THROW(grid.mesh->polygon_adjacent({0, 3}), QuarzelException);
    EXPECT_THROW(grid.mesh->polygons_around_vertex(9), QuarzelException);
    // Every failed call above must have left both meshes as they were.
    EXPECT_EQ(general->nb_polygons(), 0u);
    EXPECT_EQ(grid.mesh->nb_polygons(), 8u);
    EXPECT_EQ(grid.mesh->polygon_adjacent({0, 1}), 3u);
    grid.check_consistency();
}

TEST(SurfaceMesh, CloneIsIndependentAndKeepsTheMeshType) {
    SquareGrid grid;
    const SurfaceMesh<2>& as_surface = *grid.mesh;
    // Cloning through the base type still yields a TriangulatedSurface.
    std::unique_ptr<SurfaceMesh<2>> copy = as_surface.clone();
    ASSERT_NE(dynamic_cast<TriangulatedSurface<2>*>(copy.get()), nullptr);

    // Changes made to the original after cloning must not reach the copy.
    grid.builder->delete_polygons(
        {true, false, false, false, false, false, false, false});
    grid.builder->set_point(4, Point<2>{{9, 9}});
    grid.tag->set_value(0, 1000);

    // The copy keeps the original's id.
    EXPECT_EQ(copy->id(), grid.mesh->id());
    EXPECT_EQ(copy->nb_polygons(), 8u);
    EXPECT_EQ(copy->edges().nb_edges(), 16u);
    // Vertex 4 of the copy is still at (1,1).
    EXPECT_EQ(copy->point(4), (Point<2>{{1, 1}}));
    EXPECT_EQ(copy->polygon_adjacent({0, 1}), 3u);
    EXPECT_FALSE(copy->is_vertex_on_border(4));
    EXPECT_EQ(copy->polygon_attribute_manager().find_attribute<int>("tag")->value(0), 0);
    EXPECT_EQ(
        copy->edges().edge_attribute_manager().find_attribute<index_t>("ends")->value(0),
        1u);  // edge 0-1, gone from the original
}

}  // namespace
}  // namespace lithra
