/*
 * Checks convert_surface_part_to_xyz on a two-block box whose stratigraphic coordinates are
 * sheared from xyz. Parts built by part_of in stratigraphic coordinates must come back with the
 * matching xyz points. Parts whose first vertex lies outside the block, whose walk leaves the
 * block or whose vertices no walk reaches must throw a QuarzelException whose message starts with
 * the name of the operation that refused them.
 */
#include "insertion/model/detail/surface_part_converter.h"

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/stratigraphic_model_builder.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace detail {
namespace {

// A part of triangles given in stratigraphic coordinates, without
// intersections: it is seeded from its vertex 0 and located by walks.
SurfacePart part_of(const std::vector<Point<3>>& points,
                    const std::vector<std::array<index_t, 3>>& triangles) {
    // Only the mesh is set; the other members of the returned part keep their default values.
    SurfacePart part;
    part.mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*part.mesh);
    for (const auto& point : points)
        builder->create_point(point);
    for (const auto& triangle : triangles)
        builder->create_triangle(triangle);
    // Triangles that share no edge stay unlinked here, so a walk from vertex 0 cannot reach them.
    builder->compute_polygon_adjacencies();
    return part;
}

TEST(ConvertSurfacePartToXyz, WalksOrRefusesWithItsOperationsName) {
    // The box [0, 4]^2 x [0, 4], lower block [0, 4]^2 x [0, 2], whose
    // stratigraphic coordinates are (x, y, z + x / 4).
    StructuralModel structural_model;
    StructuralModelBuilder builder{structural_model};
    const auto ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{4, 4, 2}}, true);
    StratigraphicModel model{ImplicitStructuralModel{std::move(structural_model)}};
    {
        StratigraphicModelBuilder strati_builder{model};
        // Each block vertex gets (x, y) as its map point and z + x / 4 as its stratigraphic value,
        // so converting back subtracts x / 4 from the third coordinate.
        for (const auto& block : model.blocks()) {
            for (index_t v = 0; v < block.mesh().nb_vertices(); ++v) {
                const Point<3>& p = block.mesh().point(v);
                strati_builder.set_stratigraphic_coordinates(
                    block.id(), v,
                    StratigraphicPoint{Point<2>{{p.value(0), p.value(1)}},
                                       p.value(2) + p.value(0) / 4});
            }
        }
    }
    // Only the model is given; the other members of the state are left empty or null.
    const ModelInserterState state{model, {}, nullptr, {}};
    const auto& lower = model.block(ids.lower);

    // Inside the block: every vertex found, through vertices, edges and
    // facets of the block mesh on the way (the points lie on grid planes).
    auto inside = part_of({Point<3>{{0.5, 0.5, 1.25}}, Point<3>{{3.5, 1, 1.875}},
                           Point<3>{{2, 3, 1.5}}, Point<3>{{1, 1, 1.25}}},
                          {{{0, 1, 2}}, {{0, 2, 3}}});
    // The conversion works in place: afterwards the part's mesh points hold xyz coordinates.
    convert_surface_part_to_xyz(state, lower, inside);
    const auto& mesh = *inside.mesh;
    // Traced: (0.5, 0.5, 1.25) gives 1.25 - 0.5 / 4 = 1.125, and (3.5, 1, 1.875) gives 1.875 -
    // 0.875 = 1. The last two give 1.5 - 0.5 and 1.25 - 0.25, both 1. x and y are unchanged.
    const Point<3> expected[4] = {Point<3>{{0.5, 0.5, 1.125}}, Point<3>{{3.5, 1, 1}},
                                  Point<3>{{2, 3, 1}}, Point<3>{{1, 1, 1}}};
    // Each coordinate of each vertex is compared within 1e-12, and the streamed index names the
    // failing vertex.
    for (index_t v = 0; v < 4; ++v) {
        for (local_index_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(mesh.point(v).value(axis), expected[v].value(axis), 1e-12) << v;
    }
    // Along a facet plane of the block mesh (y = 1), from a vertical edge.
    auto along = part_of({Point<3>{{1, 1, 1.25}}, Point<3>{{2, 1, 1.5}}, Point<3>{{1.5, 2, 1.375}}},
                         {{{0, 1, 2}}});
    convert_surface_part_to_xyz(state, lower, along);
    // Vertex 1, (2, 1, 1.5), must land at z = 1.5 - 2 / 4 = 1.
    EXPECT_NEAR(along.mesh->point(1).value(2), 1.0, 1e-12);
    // The conversion must leave no stratigraphic point attribute behind on the block mesh it
    // walked in.
    EXPECT_FALSE(lower.mesh().vertex_attribute_manager().attribute_exists(
        "lithra_stratigraphic_coordinates_point"));

    struct Case {
        const char* name;
        std::vector<Point<3>> points;
        std::vector<std::array<index_t, 3>> triangles;
        const char* prefix;
    };
    // At x = 1 the lower block's stratigraphic values span 0.25 to 2.25, so a value of 9 lies
    // outside the block. In the last case the second triangle shares no edge with the first, so
    // nothing links its vertices to vertex 0.
    const Case cases[] = {
        {"first vertex outside the block",
         {Point<3>{{1, 1, 9}}, Point<3>{{2, 1, 1}}, Point<3>{{1, 2, 1}}},
         {{{0, 1, 2}}},
         "[convert_surface_part_to_xyz] Couldn't initialize"},
        {"walk leaving the block",
         {Point<3>{{1, 1, 1}}, Point<3>{{2, 1.1, 9}}, Point<3>{{1, 2, 1}}},
         {{{0, 1, 2}}},
         "[find_next_facet] Solid path found"},
        {"vertices no walk reaches",
         {Point<3>{{1, 1, 1}}, Point<3>{{2, 1, 1}}, Point<3>{{1, 2, 1}}, Point<3>{{3, 3, 1}},
          Point<3>{{3.5, 3, 1}}, Point<3>{{3, 3.5, 1}}},
         {{{0, 1, 2}}, {{3, 4, 5}}},
         "[convert_surface_part_to_xyz] Vertex 3"},
    };
    // Each case must throw; returning normally is reported as a failure.
    for (const auto& c : cases) {
        auto part = part_of(c.points, c.triangles);
        try {
            convert_surface_part_to_xyz(state, lower, part);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const QuarzelException& error) {
            // rfind at position 0 returns 0 only when the message starts with the prefix.
            EXPECT_EQ(std::string(error.what()).rfind(c.prefix, 0), 0u)
                << c.name << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace detail
}  // namespace lithra
