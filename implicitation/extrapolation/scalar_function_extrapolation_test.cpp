#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "implicitation/extrapolation/scalar_function_extrapolation.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {
namespace {

struct SurfaceFixture {
    std::vector<Point<2>> points;
    std::vector<std::array<index_t, 3>> triangles;
    std::vector<double> values;
};

std::unique_ptr<TriangulatedSurface<2>> make_surface(const SurfaceFixture& fixture) {
    auto surface = TriangulatedSurface<2>::create();
    auto builder = TriangulatedSurfaceBuilder<2>::create(*surface);
    for (const auto& point : fixture.points)
        builder->create_point(point);
    for (const auto& triangle : fixture.triangles)
        builder->create_triangle(triangle);
    builder->compute_polygon_adjacencies();
    auto field = surface->vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("field", 0.0,
                                                                          {false, true});
    for (index_t v = 0; v < fixture.values.size(); ++v)
        field->set_value(v, fixture.values[v]);
    return surface;
}

double field_value(const SurfaceMesh<2>& surface, index_t vertex) {
    return surface.vertex_attribute_manager().find_attribute<double>("field")->value(
        vertex);
}

// A 4 x 1 cell grid whose field is x, with the two right columns to fill.
LightRegularGrid<2> linear_grid() {
    LightRegularGrid<2> grid{Point<2>{{0, 0}}, {4, 1}, {1.0, 1.0}};
    auto field = grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("field", 0.0);
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        field->set_value(v, grid.point(v).value(0));
    }
    return grid;
}

TEST(ScalarFunctionExtrapolation,
     BlendsTheSourceWithItsValuedNeighboursByInverseDistance) {
    auto grid = linear_grid();
    // Vertices (3, 0), (4, 0), (3, 1), (4, 1), listed twice to check repeats.
    const index_t targets[] = {3, 4, 8, 9, 4, 3};
    extrapolate_light_regular_grid_scalar_function<2>(grid, "field", targets);
    const auto field =
        grid.grid_vertex_attribute_manager().find_attribute<double>("field");

    // (3, 0): source (2, 0) at 1, whose valued neighbours are (1, 0) at 2 and (2, 1) at
    // sqrt 2.
    const double expected = (2.0 / 1 + 1.0 / 2 + 2.0 / std::sqrt(2.0)) /
                            (1.0 / 1 + 1.0 / 2 + 1.0 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(field->value(3), expected);
    EXPECT_DOUBLE_EQ(field->value(8), expected);
    // (4, 0): same source, two edges away.
    const double far = (2.0 / 2 + 1.0 / 3 + 2.0 / std::sqrt(5.0)) /
                       (1.0 / 2 + 1.0 / 3 + 1.0 / std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(field->value(4), far);
    EXPECT_EQ(field->value(2), 2.0);

    auto untouched = linear_grid();
    extrapolate_light_regular_grid_scalar_function<2>(untouched, "field", {});
    EXPECT_EQ(
        untouched.grid_vertex_attribute_manager().find_attribute<double>("field")->value(
            4),
        4.0);
}

TEST(ScalarFunctionExtrapolation,
     SourceIsNearestAlongEdgesThroughTargetsNotInAStraightLine) {
    // A strip of targets a0..a3 / b0..b3 along x, with valued vertices below
    // it joined at a2 and a3 only. N lies 0.3 below a0 but is farther along
    // edges than X; N has valued neighbours that X lacks, so the blend tells
    // which one was taken as the source.
    SurfaceFixture fixture;
    fixture.points = {Point<2>{{0, 0}},    Point<2>{{1, 0}},    Point<2>{{2, 0}},
                      Point<2>{{3, 0}},    Point<2>{{0, 0.5}},  Point<2>{{1, 0.5}},
                      Point<2>{{2, 0.5}},  Point<2>{{3, 0.5}},  Point<2>{{0, -0.3}},
                      Point<2>{{3, -0.3}}, Point<2>{{1.5, -1}}, Point<2>{{-1, -2}}};
    const index_t n = 8, x = 9, m = 10, p = 11;
    for (index_t i = 0; i < 3; ++i) {
        fixture.triangles.push_back({i, i + 1, i + 5});
        fixture.triangles.push_back({i, i + 5, i + 4});
    }
    fixture.triangles.push_back({2, x, 3});
    fixture.triangles.push_back({2, n, x});
    fixture.triangles.push_back({x, n, m});
    fixture.triangles.push_back({m, n, p});
    fixture.values = {0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 100, 100};
    auto surface = make_surface(fixture);
    const index_t targets[] = {0, 1, 2, 3, 4, 5, 6, 7};
    extrapolate_surface_mesh_scalar_function<2>(*surface, "field", targets);

    const double to_x = std::hypot(3.0, 0.3), to_n = 0.3, to_m = std::hypot(1.5, 1.0);
    EXPECT_DOUBLE_EQ(
        field_value(*surface, 0),
        (0.0 / to_x + 100.0 / to_n + 100.0 / to_m) / (1 / to_x + 1 / to_n + 1 / to_m));
}

TEST(ScalarFunctionExtrapolation, DegenerateGeometryGivesValuesWithoutDividingByZero) {
    // Vertex 4 sits on seed 0; vertices 5 and 6 coincide (a zero-length edge).
    SurfaceFixture fixture;
    fixture.points = {Point<2>{{0, 0}}, Point<2>{{2, 0}}, Point<2>{{2, 2}},
                      Point<2>{{0, 2}}, Point<2>{{0, 0}}, Point<2>{{1, 1}},
                      Point<2>{{1, 1}}};
    fixture.triangles = {{4, 1, 5}, {1, 2, 5}, {2, 3, 6}, {3, 4, 6},
                         {5, 2, 6}, {4, 5, 6}, {0, 1, 4}};
    fixture.values = {7, 1, 2, 3, -1, -1, -1};
    auto surface = make_surface(fixture);
    const index_t targets[] = {4, 5, 6};
    extrapolate_surface_mesh_scalar_function<2>(*surface, "field", targets);
    EXPECT_EQ(field_value(*surface, 4), 7.0);
    EXPECT_TRUE(std::isfinite(field_value(*surface, 5)));
    EXPECT_EQ(field_value(*surface, 5), field_value(*surface, 6));
}

TEST(ScalarFunctionExtrapolation, BadInputThrowsAndChangesNothing) {
    auto grid = linear_grid();
    const auto field =
        grid.grid_vertex_attribute_manager().find_attribute<double>("field");
    const index_t out_of_range[] = {3, 10};
    try {
        extrapolate_light_regular_grid_scalar_function<2>(grid, "field", out_of_range);
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[extrapolate_on_mesh_vertices] Cannot extrapolate on vertex 10: id is "
            "larger than number of vertices in the mesh.");
    }
    EXPECT_EQ(field->value(3), 3.0);

    // Every vertex listed: no region has a seed.
    std::vector<index_t> all(grid.nb_grid_vertices());
    for (index_t v = 0; v < all.size(); ++v)
        all[v] = v;
    EXPECT_THROW(extrapolate_light_regular_grid_scalar_function<2>(grid, "field", all),
                 QuarzelException);
    EXPECT_EQ(field->value(4), 4.0);

    // The first region can be filled, the second (a separate triangle) has no
    // valued vertex: the first region's values are restored.
    SurfaceFixture two_pieces;
    two_pieces.points = {Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0, 1}},
                         Point<2>{{5, 0}}, Point<2>{{6, 0}}, Point<2>{{5, 1}}};
    two_pieces.triangles = {{0, 1, 2}, {3, 4, 5}};
    two_pieces.values = {-1, 2, 2, -1, -1, -1};
    auto surface = make_surface(two_pieces);
    const index_t both_regions[] = {0, 3, 4, 5};
    EXPECT_THROW(
        extrapolate_surface_mesh_scalar_function<2>(*surface, "field", both_regions),
        QuarzelException);
    EXPECT_EQ(field_value(*surface, 0), -1.0);

    try {
        extrapolate_light_regular_grid_scalar_function<2>(grid, "absent", out_of_range);
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[extrapolate_light_regular_grid_scalar_function] Cannot extrapolate scalar "
            "function values: attribute does not exist.");
    }
    EXPECT_FALSE(grid.grid_vertex_attribute_manager().attribute_exists("absent"));
    grid.grid_vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, float>("single", 0.0f);
    EXPECT_THROW(extrapolate_light_regular_grid_scalar_function<2>(grid, "single", {}),
                 QuarzelException);
}

TEST(ScalarFunctionExtrapolation, ASeedSharedByTwoRegionsSeesTheEarlierRegionsValues) {
    // S (valued 10) and U (valued 0) neighbour both targets A and B, which
    // are not neighbours: two regions, both with source S. The region done
    // first counts as valued for the second, so the second blend also reads
    // the first region's new value: the order of the targets decides which
    // region reads which.
    SurfaceFixture fixture;
    fixture.points = {Point<2>{{0, 0}}, Point<2>{{0, 1}}, Point<2>{{-1, 0}},
                      Point<2>{{1, -0.5}}};
    const index_t a = 2, b = 3;
    fixture.triangles = {{a, 0, 1}, {0, b, 1}};
    fixture.values = {10, 0, -1, -1};
    // blend: S and U, plus the other target when it is already valued.
    const auto blend = [&](index_t target, double other_value) {
        const auto& p = fixture.points[target];
        const auto distance = [&](index_t v) {
            return std::hypot(p.value(0) - fixture.points[v].value(0),
                              p.value(1) - fixture.points[v].value(1));
        };
        const index_t other = target == a ? b : a;
        double sum = 10 / distance(0) + 0 / distance(1);
        double weight = 1 / distance(0) + 1 / distance(1);
        if (!std::isnan(other_value)) {
            sum += other_value / distance(other);
            weight += 1 / distance(other);
        }
        return sum / weight;
    };
    for (const bool a_first : {true, false}) {
        SCOPED_TRACE(a_first ? "A first" : "B first");
        auto surface = make_surface(fixture);
        const index_t first = a_first ? a : b, second = a_first ? b : a;
        const index_t targets[] = {first, second};
        extrapolate_surface_mesh_scalar_function<2>(*surface, "field", targets);
        const double first_value = blend(first, std::nan(""));
        EXPECT_DOUBLE_EQ(field_value(*surface, first), first_value);
        EXPECT_DOUBLE_EQ(field_value(*surface, second), blend(second, first_value));
    }
}

TEST(ScalarFunctionExtrapolation, SolidAndThreeDimensionalVariantsFillTheirTargets) {
    // Field x + 2y + 3z on a 2 x 1 x 1 cell grid and its tetrahedral solid;
    // target (2, 0, 0), vertex 2, whose source is (1, 0, 0), vertex 1 (the
    // smallest index among its three neighbours at distance 1).
    LightRegularGrid<3> grid{Point<3>{{0, 0, 0}}, {2, 1, 1}, {1.0, 1.0, 1.0}};
    auto field = grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("field", 0.0);
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        const auto point = grid.point(v);
        field->set_value(v, point.value(0) + 2 * point.value(1) + 3 * point.value(2));
    }
    field->set_value(2, -1.0);
    const auto solid = convert_grid_into_tetrahedral_solid(grid);
    const index_t targets[] = {2};
    const double root2 = std::sqrt(2.0), root3 = std::sqrt(3.0);

    // On the grid, vertex 1's valued neighbours are (0,0,0), (1,1,0), (1,0,1).
    extrapolate_light_regular_grid_scalar_function<3>(grid, "field", targets);
    EXPECT_DOUBLE_EQ(field->value(2),
                     (1.0 + 0.0 / 2 + 3 / root2 + 4 / root2) / (1 + 0.5 + 2 / root2));

    // In the solid, cell 1's diagonal starts at vertex 1, which therefore
    // also neighbours every corner of cell 1, and cell 0's corners 0, 3, 5, 7.
    extrapolate_solid_mesh_scalar_function(*solid, "field", targets);
    const double sum = 1.0 / 1 + 0.0 / 2 + 3 / root2 + 4 / root2 + 6 / root3 + 4 / 1.0 +
                       5 / 1.0 + 7 / root2;
    const double weight = 1.0 + 0.5 + 2 / root2 + 1 / root3 + 1 + 1 + 1 / root2;
    EXPECT_DOUBLE_EQ(
        solid->vertex_attribute_manager().find_attribute<double>("field")->value(2),
        sum / weight);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
