/*
 * Tests the tetrahedral solid by building small meshes through TetrahedralSolidBuilder and
 * checking the results. Every polyhedron, facet and edge is tagged with an attribute computed from
 * the creation numbering. The tests then query the mesh, delete polyhedra and vertices, replace
 * corners, feed bad input and clone. The Solid fixture owns the mesh, the builder and the
 * attributes. Its check_consistency recomputes facets, edges, stars and adjacencies from the
 * tetrahedra alone and compares them with what the mesh stores. Because the codes follow the
 * creation numbering, a code that still matches after an edit shows that the attribute value moved
 * with its element.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace lithra {
namespace {

// Copies and sorts the values, so vertex lists can be compared regardless of order.
template <typename Container>
std::vector<index_t> sorted(const Container& values) {
    std::vector<index_t> result(values.begin(), values.end());
    std::sort(result.begin(), result.end());
    return result;
}

// A tetrahedral solid whose polyhedra carry "tag" = 10 t, and whose facets
// and edges carry "code" = their sorted vertices as decimal digit pairs,
// numbered as at creation (`original` maps current vertex numbers to those).
struct Solid {
    Solid(const std::vector<Point<3>>& points,
          const std::vector<std::array<index_t, 4>>& tets) {
        // Points are created first, then all tetrahedra in one batch. Adjacencies are computed
        // explicitly, because creating tetrahedra sets none.
        for (const auto& point : points)
            builder->create_point(point);
        builder->create_tetrahedra(tets);
        builder->compute_polyhedron_adjacencies();
        // original starts as the identity; a test replaces it after renumbering vertices.
        for (index_t v = 0; v < points.size(); ++v)
            original.push_back(v);
        tag = solid->polyhedron_attribute_manager()
                  .find_or_create_attribute<VariableAttribute, int>("tag", -1);
        // Tag 10 t identifies a polyhedron by its creation index; for example, value 50 later
        // marks the former polyhedron 5.
        for (index_t t = 0; t < solid->nb_polyhedra(); ++t)
            tag->set_value(t, 10 * int(t));
        facet_code =
            solid->facets()
                .facet_attribute_manager()
                .find_or_create_attribute<VariableAttribute, index_t>("code", NO_ID);
        // Each facet gets its code once here, so a later mismatch means the attribute did not
        // follow its facet.
        for (index_t f = 0; f < solid->facets().nb_facets(); ++f) {
            facet_code->set_value(f, code(solid->facets().facet_vertices(f)));
        }
        edge_code =
            solid->edges()
                .edge_attribute_manager()
                .find_or_create_attribute<VariableAttribute, index_t>("code", NO_ID);
        for (index_t e = 0; e < solid->edges().nb_edges(); ++e) {
            edge_code->set_value(e, code(solid->edges().edge_vertices(e)));
        }
    }

    template <std::size_t n>
    index_t code(const std::array<index_t, n>& vertices) const {
        std::array<index_t, n> originals;
        // Vertices are mapped back to creation numbers so codes stay comparable after vertex
        // deletion.
        for (std::size_t i = 0; i < n; ++i)
            originals[i] = original[vertices[i]];
        std::sort(originals.begin(), originals.end());
        index_t result = 0;
        // The sorted numbers are packed as two decimal digits each. For example, facet {3, 1, 2}
        // gives 1, 2, 3, which becomes (1 * 100 + 2) * 100 + 3 = 10203. This stays unique only
        // while vertex numbers are below 100.
        for (const index_t vertex : originals)
            result = 100 * result + vertex;
        return result;
    }

    // check_consistency compares the stored facets, edges, stars and
    // adjacencies with what the tetrahedra alone imply.
    void check_consistency() const {
        // These sets gather the distinct sorted facets and edges that the tetrahedra imply, for
        // the counts at the end.
        std::set<std::vector<index_t>> facets;
        std::set<std::vector<index_t>> edges;
        for (index_t t = 0; t < solid->nb_polyhedra(); ++t) {
            const auto vertices = solid->polyhedron_vertices(t);
            for (local_index_t f = 0; f < 4; ++f) {
                const auto facet_vertices = solid->polyhedron_facet_vertices({t, f});
                // Local facet f must not contain corner f, because it is the facet opposite that
                // corner.
                EXPECT_EQ(
                    std::count(facet_vertices.begin(), facet_vertices.end(), vertices[f]),
                    0);
                facets.insert(sorted(facet_vertices));
                const std::array<index_t, 3> triple{facet_vertices[0], facet_vertices[1],
                                                    facet_vertices[2]};
                const index_t stored = solid->polyhedron_facet({t, f});
                // The stored facet must match a lookup by its vertices and must still carry the
                // code of those vertices.
                EXPECT_EQ(solid->facets().facet_from_vertices(triple), stored);
                EXPECT_EQ(facet_code->value(stored), code(triple));
                // The lookup may return any polyhedron facet with these vertices, so only the
                // stored facet it maps to is compared.
                const auto found = solid->polyhedron_facet_from_vertices(facet_vertices);
                ASSERT_TRUE(found);
                EXPECT_EQ(solid->polyhedron_facet(*found), stored);
                // Any link that is present must be symmetric: the facet across must lead back to
                // this one.
                if (const auto across = solid->polyhedron_adjacent_facet({t, f})) {
                    EXPECT_EQ(solid->polyhedron_adjacent_facet(*across),
                              (PolyhedronFacet{t, f}));
                }
            }
            // The pairs a < b give the six edges of each tetrahedron.
            for (local_index_t a = 0; a < 4; ++a) {
                for (local_index_t b = a + 1; b < 4; ++b) {
                    const std::array<index_t, 2> pair{vertices[a], vertices[b]};
                    edges.insert(sorted(pair));
                    const auto edge = solid->edges().edge_from_vertices(pair);
                    ASSERT_TRUE(edge);
                    EXPECT_EQ(edge_code->value(*edge), code(pair));
                }
            }
        }
        // Equal counts mean the mesh keeps no facet or edge that no tetrahedron uses.
        EXPECT_EQ(solid->facets().nb_facets(), facets.size());
        EXPECT_EQ(solid->edges().nb_edges(), edges.size());
        for (index_t v = 0; v < solid->nb_vertices(); ++v) {
            // A vertex with a stored polyhedron vertex must be that polyhedron's corner; vertices
            // without one are skipped.
            if (const auto star = solid->polyhedron_around_vertex(v)) {
                EXPECT_EQ(solid->polyhedron_vertex(*star), v);
            }
        }
    }

    // check_turning: consecutive polyhedra around an edge share a facet,
    // and so do the last and first (of three or more) when the edge is inside.
    void check_turning(const PolyhedraAroundEdge& around, bool closed) const {
        // Two polyhedra count as adjacent when any local facet of a links to b.
        const auto adjacent = [this](index_t a, index_t b) {
            for (local_index_t f = 0; f < 4; ++f) {
                if (solid->polyhedron_adjacent({a, f}) == b)
                    return true;
            }
            return false;
        };
        for (std::size_t i = 0; i + 1 < around.size(); ++i) {
            EXPECT_TRUE(adjacent(around[i], around[i + 1])) << i;
        }
        // With two polyhedra, last-to-first is the same pair as first-to-second, so closure is
        // only checked from three on.
        if (around.size() > 2) {
            EXPECT_EQ(adjacent(around.back(), around.front()), closed);
        }
    }

    // solid is declared before builder, so it is built first and the builder can bind to it.
    // Destruction runs in reverse, so the builder goes first.
    std::unique_ptr<TetrahedralSolid<3>> solid = TetrahedralSolid<3>::create();
    std::unique_ptr<TetrahedralSolidBuilder<3>> builder =
        TetrahedralSolidBuilder<3>::create(*solid);
    std::vector<index_t> original;
    std::shared_ptr<VariableAttribute<int>> tag;
    std::shared_ptr<VariableAttribute<index_t>> facet_code;
    std::shared_ptr<VariableAttribute<index_t>> edge_code;
};

// Two positively oriented tetrahedra sharing facet 1-2-3.
Solid two_tetrahedra() {
    // The shared facet 1-2-3 is local facet 0 of t0 (opposite vertex 0) and local facet 3 of t1
    // (opposite vertex 4).
    return Solid{{Point<3>{{0, 0, 0}}, Point<3>{{1, 0, 0}}, Point<3>{{0, 1, 0}},
                  Point<3>{{0, 0, 1}}, Point<3>{{1, 1, 1}}},
                 {{0, 1, 2, 3}, {1, 2, 3, 4}}};
}

// The unit cube, vertex x + 2y + 4z, split into six tetrahedra around its
// diagonal 0-7, one per path 0 -> 7 along the axes; consecutive ones in the
// loop t0 t1 t4 t5 t3 t2 share a facet.
Solid cube() {
    std::vector<Point<3>> points;
    // Bit 0 of v gives x, bit 1 gives y and bit 2 gives z; for example, vertex 6 is (0, 1, 1).
    for (int v = 0; v < 8; ++v)
        points.push_back(
            Point<3>{{double(v & 1), double(v >> 1 & 1), double(v >> 2 & 1)}});
    return Solid{points,
                 {{0, 1, 3, 7},
                  {0, 1, 5, 7},
                  {0, 2, 3, 7},
                  {0, 2, 6, 7},
                  {0, 4, 5, 7},
                  {0, 4, 6, 7}}};
}

TEST(SolidMesh, TwoTetrahedraShareOneFacet) {
    const Solid fixture = two_tetrahedra();
    const auto& solid = *fixture.solid;
    // There are 8 facets with the shared one counted once, giving 7, and 12 edges with the shared
    // facet's 3 counted once, giving 9.
    EXPECT_EQ(solid.facets().nb_facets(), 7u);
    EXPECT_EQ(solid.edges().nb_edges(), 9u);
    fixture.check_consistency();

    EXPECT_EQ(solid.polyhedron_adjacent({0, 0}), 1u);
    EXPECT_EQ(solid.polyhedron_adjacent_facet({0, 0}), (PolyhedronFacet{1, 3}));
    EXPECT_TRUE(solid.is_polyhedron_facet_on_border({0, 1}));
    EXPECT_EQ(solid.polyhedron_facet({0, 0}), solid.polyhedron_facet({1, 3}));
    // The lookup ignores vertex order; {0, 1, 4} below is a facet of neither tetrahedron.
    const std::array<index_t, 3> shared{3, 1, 2};
    EXPECT_EQ(sorted(solid.polyhedron_facet_vertices(
                  *solid.polyhedron_facet_from_vertices(shared))),
              (std::vector<index_t>{1, 2, 3}));
    const std::array<index_t, 3> absent{0, 1, 4};
    EXPECT_FALSE(solid.polyhedron_facet_from_vertices(absent));

    // From vertex 1, the edge vectors (-1, 1, 0), (-1, 0, 1) and (0, 1, 1) have determinant 2, so
    // the volume is 2 / 6 = 1/3.
    EXPECT_EQ(solid.polyhedron_volume(1), 1.0 / 3);
    EXPECT_EQ(sorted(solid.vertices_around_vertex(1)),
              (std::vector<index_t>{0, 2, 3, 4}));
    // Vertex 4 appears only in t1, at local corner 3.
    EXPECT_EQ(solid.polyhedra_around_vertex(4), (PolyhedraAroundVertex{{1, 3}}));
    EXPECT_EQ(sorted(solid.polyhedra_around_edge({2, 1})), (std::vector<index_t>{0, 1}));
    // 0-4 is not an edge, so nothing turns around it.
    EXPECT_TRUE(solid.polyhedra_around_edge({0, 4}).empty());
    for (index_t v = 0; v < 5; ++v)
        EXPECT_TRUE(solid.is_vertex_on_border(v));
    EXPECT_EQ(solid.tetrahedron(1).vertex(3), (Point<3>{{1, 1, 1}}));
}

TEST(SolidMesh, FacetVerticesFaceOutwardForPositiveTetrahedra) {
    for (const Solid& fixture : {two_tetrahedra(), cube()}) {
        const auto& solid = *fixture.solid;
        for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
            const Point<3> center = solid.polyhedron_barycenter(t);
            for (local_index_t f = 0; f < 4; ++f) {
                const auto facet = solid.polyhedron_facet_vertices({t, f});
                const Triangle<3> triangle{solid.point(facet[0]), solid.point(facet[1]),
                                           solid.point(facet[2])};
                const double outward =
                    triangle.normal().dot(Vector<3>{center, triangle.barycenter()});
                EXPECT_EQ(outward > 0, solid.polyhedron_volume(t) > 0)
                    << t << " " << int(f);
            }
        }
    }
}

TEST(SolidMesh, CubeTurnsAroundInteriorAndBorderEdges) {
    const Solid fixture = cube();
    const auto& solid = *fixture.solid;
    // Six tetrahedra give 24 local facets, and the 6 shared around the diagonal are counted once,
    // giving 18. The 19 edges are the 12 cube edges, 6 face diagonals and the main diagonal.
    EXPECT_EQ(solid.facets().nb_facets(), 18u);
    EXPECT_EQ(solid.edges().nb_edges(), 19u);
    fixture.check_consistency();

    const auto diagonal = solid.polyhedra_around_edge({0, 7});
    EXPECT_EQ(sorted(diagonal), (std::vector<index_t>{0, 1, 2, 3, 4, 5}));
    fixture.check_turning(diagonal, true);
    // The second argument chooses the polyhedron the turn starts from.
    EXPECT_EQ(solid.polyhedra_around_edge({7, 0}, 3).front(), 3u);

    struct EdgeCase {
        std::array<index_t, 2> edge;
        std::vector<index_t> polyhedra;
    };
    // Edges 0-1, 3-0 and 7-5 lie in two tetrahedra each, and 4-6 in only t5. All lie on the cube's
    // surface, so no turn around them is closed.
    const EdgeCase border_edges[] = {
        {{0, 1}, {0, 1}}, {{3, 0}, {0, 2}}, {{4, 6}, {5}}, {{7, 5}, {1, 4}}};
    for (const auto& test : border_edges) {
        const auto around = solid.polyhedra_around_edge(test.edge);
        EXPECT_EQ(sorted(around), test.polyhedra) << test.edge[0] << "-" << test.edge[1];
        if (around.size() > 1)
            fixture.check_turning(around, false);
    }

    EXPECT_EQ(solid.polyhedra_around_vertex(0).size(), 6u);
    for (const auto& around : solid.polyhedra_around_vertex(1)) {
        EXPECT_EQ(solid.polyhedron_vertex(around), 1u);
    }
    // Vertex 1 belongs only to t0 {0, 1, 3, 7} and t1 {0, 1, 5, 7}.
    EXPECT_EQ(sorted(solid.vertices_around_vertex(1)),
              (std::vector<index_t>{0, 3, 5, 7}));
    for (index_t v = 0; v < 8; ++v)
        EXPECT_TRUE(solid.is_vertex_on_border(v)) << v;

    const auto facet_edge = solid.polyhedron_facet_edge_from_vertices({7, 0}, 3);
    ASSERT_TRUE(facet_edge);
    EXPECT_EQ(facet_edge->polyhedron_facet.polyhedron_id, 3u);
    EXPECT_EQ(sorted(solid.polyhedron_facet_edge_vertices(*facet_edge)),
              (std::vector<index_t>{0, 7}));
    EXPECT_TRUE(solid.polyhedron_facet_edge_from_vertices({0, 7}));
    // The z = 0 face is split by 0-3, so 1-2 is not an edge.
    EXPECT_FALSE(solid.polyhedron_facet_edge_from_vertices({1, 2}));
    // In t0 {0, 1, 3, 7}, the edge opposite 0-7 is 1-3. Its two incident facets are those opposite
    // corners 0 and 7, that is, local facets 0 and 3.
    EXPECT_EQ(
        solid.opposite_edge_incident_facets(0, {0, 7}),
        (std::array<PolyhedronFacet, 2>{PolyhedronFacet{0, 0}, PolyhedronFacet{0, 3}}));
}

TEST(SolidMesh, DeletionsKeepFacetsEdgesStarsAdjacenciesAndAttributes) {
    Solid fixture = cube();
    const auto& solid = *fixture.solid;
    // t1 and t4 are the only tetrahedra at vertex 5.
    const auto old_to_new =
        fixture.builder->delete_polyhedra({false, true, false, false, true, false});
    // The kept polyhedra close up in order; tag 50 at new index 3 shows that old t5's attribute
    // moved with it.
    EXPECT_EQ(old_to_new, (std::vector<index_t>{0, NO_ID, 1, 2, NO_ID, 3}));
    ASSERT_EQ(solid.nb_polyhedra(), 4u);
    EXPECT_EQ(fixture.tag->value(3), 50);
    // The remaining four tetrahedra share 3 facets, giving 16 - 3 = 13. The edges 5-0, 5-1, 5-4
    // and 5-7 go with vertex 5, giving 19 - 4 = 15.
    EXPECT_EQ(solid.facets().nb_facets(), 13u);
    EXPECT_EQ(solid.edges().nb_edges(), 15u);
    fixture.check_consistency();

    const std::array<index_t, 3> now_border{0, 1, 7};
    EXPECT_TRUE(solid.is_polyhedron_facet_on_border(
        *solid.polyhedron_facet_from_vertices(now_border)));
    const auto diagonal = solid.polyhedra_around_edge({0, 7});
    EXPECT_EQ(sorted(diagonal), (std::vector<index_t>{0, 1, 2, 3}));
    // With t1 and t4 gone, the loop around the diagonal is broken, so the turn is open.
    fixture.check_turning(diagonal, false);
    // Vertex 5 is now isolated, so it has no stored polyhedron vertex and is not on the border.
    EXPECT_FALSE(solid.polyhedron_around_vertex(5));
    EXPECT_FALSE(solid.is_vertex_on_border(5));

    auto weight = solid.vertex_attribute_manager()
                      .find_or_create_attribute<VariableAttribute, double>("w", 0);
    for (index_t v = 0; v < 8; ++v)
        weight->set_value(v, v);
    const auto vertex_map = fixture.builder->delete_isolated_vertices();
    EXPECT_EQ(vertex_map, (std::vector<index_t>{0, 1, 2, 3, 4, NO_ID, 5, 6}));
    // Weight 6 at new index 5 shows that vertex attributes shift with the renumbering.
    EXPECT_EQ(weight->value(5), 6.0);
    EXPECT_EQ(solid.point(6), (Point<3>{{1, 1, 1}}));
    // original is updated so codes of the renumbered vertices still compare with the creation
    // numbering.
    fixture.original = {0, 1, 2, 3, 4, 6, 7};
    fixture.check_consistency();
    // Old t5 {0, 4, 6, 7} now reads {0, 4, 5, 6}.
    EXPECT_EQ(solid.polyhedron_vertices(3), (PolyhedronVertices{0, 4, 5, 6}));
}

TEST(SolidMesh, SetPolyhedronVertexUpdatesFacetsEdgesAndAdjacencies) {
    Solid fixture = two_tetrahedra();
    const auto& solid = *fixture.solid;
    const index_t five = fixture.builder->create_point(Point<3>{{2, 2, 2}});
    const index_t six = fixture.builder->create_point(Point<3>{{-1, -1, -1}});

    // Vertex 4 is replaced: its three facets and edges go, the shared facet stays.
    fixture.builder->set_polyhedron_vertex({1, 3}, five);
    // The three facets and three edges at vertex 4 are replaced one for one, so the counts do not
    // change.
    EXPECT_EQ(solid.facets().nb_facets(), 7u);
    EXPECT_EQ(solid.edges().nb_edges(), 9u);
    EXPECT_FALSE(solid.polyhedron_around_vertex(4));
    // The adjacency across the untouched shared facet survives.
    EXPECT_EQ(solid.polyhedron_adjacent({1, 3}), 0u);
    EXPECT_TRUE(solid.edges().edge_from_vertices({5, 2}));

    // Vertex 1 of the second tetrahedron is replaced: the shared facet splits.
    fixture.builder->set_polyhedron_vertex({1, 0}, six);
    // Corner 0 of t1 is vertex 1, which lies on the shared facet 1-2-3. That facet is now used
    // only by t0, and t1 has 6-2-3 instead, giving 8 facets.
    EXPECT_EQ(solid.facets().nb_facets(), 8u);
    EXPECT_TRUE(solid.is_polyhedron_facet_on_border({0, 0}));
    EXPECT_TRUE(solid.is_polyhedron_facet_on_border({1, 3}));
    // Vertex 1 remains only in t0, at local corner 1.
    EXPECT_EQ(solid.polyhedron_around_vertex(1), (PolyhedronVertex{0, 1}));
    // Vertex 2 is already a corner of t1.
    EXPECT_THROW(fixture.builder->set_polyhedron_vertex({1, 0}, 2), QuarzelException);
}

TEST(SolidMesh, BadInputThrowsAndChangesNothing) {
    Solid fixture = two_tetrahedra();
    auto& builder = *fixture.builder;
    const auto& solid = *fixture.solid;
    const std::array<index_t, 2> pair{1, 2};
    EXPECT_THROW(builder.create_tetrahedron({0, 1, 2, 2}), QuarzelException);
    // Only vertices 0 to 4 exist.
    EXPECT_THROW(builder.create_tetrahedron({0, 1, 2, 5}), QuarzelException);
    const std::vector<std::array<index_t, 4>> one_bad{{0, 1, 2, 4}, {0, 0, 1, 2}};
    // Only the second tetrahedron repeats a vertex, yet the first, valid one must not be created.
    EXPECT_THROW(builder.create_tetrahedra(one_bad), QuarzelException);
    // Facet 1 of t0 is 0-2-3, and t1 lacks vertex 0.
    EXPECT_THROW(builder.set_polyhedron_adjacent({0, 1}, 1), QuarzelException);
    EXPECT_THROW(builder.delete_polyhedra({true}), QuarzelException);
    EXPECT_THROW(solid.polyhedron_facet_from_vertices(pair), QuarzelException);
    // 0-4 is not an edge of the mesh.
    EXPECT_THROW(solid.polyhedra_around_edge({0, 4}, 1), QuarzelException);
    EXPECT_THROW(solid.opposite_edge_incident_facets(1, {0, 4}), QuarzelException);
    EXPECT_THROW(solid.polyhedron_vertex({2, 0}), QuarzelException);
    EXPECT_THROW(solid.polyhedron_adjacent({0, 4}), QuarzelException);
    EXPECT_THROW(solid.polyhedra_around_vertex(5), QuarzelException);
    // After all the failed calls, the mesh must be exactly as before.
    EXPECT_EQ(solid.nb_polyhedra(), 2u);
    EXPECT_EQ(solid.polyhedron_adjacent({0, 0}), 1u);
    fixture.check_consistency();
}

TEST(SolidMesh, CloneIsIndependentAndKeepsTheMeshType) {
    Solid fixture = cube();
    const SolidMesh<3>& as_solid = *fixture.solid;
    // The clone is taken through the base type but must keep its tetrahedral dynamic type.
    std::unique_ptr<SolidMesh<3>> copy = as_solid.clone();
    ASSERT_NE(dynamic_cast<TetrahedralSolid<3>*>(copy.get()), nullptr);

    // Changes to the original after cloning must not reach the copy.
    fixture.builder->delete_polyhedra({true, false, false, false, false, false});
    fixture.builder->set_point(7, Point<3>{{5, 5, 5}});
    fixture.tag->set_value(0, 99);

    // The clone keeps the mesh id.
    EXPECT_EQ(copy->id(), fixture.solid->id());
    EXPECT_EQ(copy->nb_polyhedra(), 6u);
    EXPECT_EQ(copy->facets().nb_facets(), 18u);
    EXPECT_EQ(copy->point(7), (Point<3>{{1, 1, 1}}));
    EXPECT_EQ(copy->polyhedra_around_edge({0, 7}).size(), 6u);
    EXPECT_EQ(copy->polyhedron_attribute_manager().find_attribute<int>("tag")->value(1),
              10);
    // Facet attributes are copied along with the facets, so the copy's codes still match its own
    // vertices.
    EXPECT_EQ(
        copy->facets().facet_attribute_manager().find_attribute<index_t>("code")->value(
            0),
        fixture.code(copy->facets().facet_vertices(0)));
}

}  // namespace
}  // namespace lithra
