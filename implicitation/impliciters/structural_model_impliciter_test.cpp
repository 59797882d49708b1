/*
 * Tests StructuralModelImpliciter only through its public calls. The LayeredBoxImpliciter fixture
 * builds a two-block box and keeps an untouched clone of it. It then hands the model to an
 * impliciter, fills a three-horizon stack through the impliciter's builder, and gives each block
 * the picks of the planar horizons that fall in its height range. Tests build and compare vertex
 * values with the exact planar field. Some also rebuild a second impliciter from the clone with
 * the same ids and compare the two results. Separate tests cover a model that already holds
 * horizons, a wedge block with no polyhedra whose mesh is carved, and orientation points.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/structural_model_impliciter.h"
#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace {

// Three parallel dipping horizons z = depth + 0.05 x + 0.02 y, depths 300
// (top), 200 and 100 (base), 100 m apart: with the default thickness 1
// between them their iso-values are 0, -1 and -2, and the field that
// reproduces them is (z - 0.05 x - 0.02 y - 300) / 100.
constexpr std::array<double, 3> depths{{300, 200, 100}};

// The exact field the solver should find. For example, the top horizon at x = 1000, y = 0 has z =
// 350, giving (350 - 50 - 300) / 100 = 0, and the middle horizon at the origin gives (200 - 300) /
// 100 = -1.
double layered_field(const Point<3>& p) {
    return (p.value(2) - 0.05 * p.value(0) - 0.02 * p.value(1) - 300) / 100;
}

// horizon_points samples the horizon at `depth` every 100 m, keeping the
// points whose height is in [z_min, z_max].
std::unique_ptr<PointSet<3>> horizon_points(double depth, double z_min, double z_max) {
    // Samples an 11 x 11 grid of 121 candidates. The height filter splits each horizon between the
    // blocks. Depth 300 spans z 300..370 and goes wholly to the upper block, depth 100 spans
    // 100..170 and goes wholly to the lower one, and depth 200 spans 200..270 and is shared. Both
    // bounds are inclusive, so a point at exactly z = 250 is given to both blocks.
    auto points = PointSet<3>::create();
    auto builder = PointSetBuilder<3>::create(*points);
    for (double x = 0; x <= 1000; x += 100) {
        for (double y = 0; y <= 1000; y += 100) {
            const double z = depth + 0.05 * x + 0.02 * y;
            if (z >= z_min && z <= z_max)
                builder->create_point(Point<3>{{x, y, z}});
        }
    }
    return points;
}

// Ids of the stack's horizons from top to base, and of the two units lying between consecutive
// horizons.
struct Stack {
    std::array<uuid, 3> horizons;
    std::array<uuid, 2> units;
};

// With `ids`, the same uuids are re-created, so a second impliciter's stack matches the fixture's
// by id and data can be looked up with the fixture's ids. Without `ids`, fresh uuids are drawn.
Stack fill_stack(HorizonsStackBuilder<3> builder, const Stack* ids = nullptr) {
    Stack stack;
    // Horizons are created before the units because every unit is linked to two existing horizons.
    for (index_t h = 0; h < 3; ++h)
        stack.horizons[h] =
            ids ? builder.add_horizon(ids->horizons[h]) : builder.add_horizon();
    for (index_t u = 0; u < 2; ++u) {
        stack.units[u] = ids ? builder.add_stratigraphic_unit(ids->units[u])
                             : builder.add_stratigraphic_unit();
        // Horizon u lies above unit u and horizon u + 1 under it, giving the chain top, unit 0,
        // middle, unit 1, base that build walks from the first horizon.
        builder.set_horizon_above(stack.horizons[u], stack.units[u]);
        builder.set_horizon_under(stack.horizons[u + 1], stack.units[u]);
    }
    return stack;
}

// The box 1000 x 1000 x 500 cut at z = 250 into two meshed blocks.
class LayeredBoxImpliciter : public ::testing::Test {
protected:
    // The library is initialized before any model or impliciter is created. The clone is taken
    // before the move, so `original` stays free of any change the impliciter makes and can seed
    // other impliciters.
    LayeredBoxImpliciter() {
        ImplicitImplicitationLibrary::initialize();
        StructuralModel model;
        StructuralModelBuilder builder{model};
        ids = detail::build_layered_box(builder, {{1000, 1000, 500}}, {{4, 4, 2}}, true);
        original = model.clone();
        impliciter = std::make_unique<StructuralModelImpliciter>(std::move(model));
        stack = fill_stack(impliciter->horizons_stack_builder());
        add_data(*impliciter);
    }

    // Horizons are looked up by id in `target`'s own stack, because adding data for a horizon from
    // another stack throws. The split at z = 250 matches the cut between the two blocks, so each
    // block receives only the picks inside its box.
    void add_data(StructuralModelImpliciter& target) const {
        const auto& model = target.structural_model();
        for (index_t h = 0; h < 3; ++h) {
            const auto& horizon = target.horizons_stack().horizon(stack.horizons[h]);
            target.add_horizon_data_pointset_in_block(
                model.block(ids.lower), horizon, *horizon_points(depths[h], 0, 250), 1.0);
            target.add_horizon_data_pointset_in_block(
                model.block(ids.upper), horizon, *horizon_points(depths[h], 250, 500),
                1.0);
        }
    }

    // Block ids of the box, used to find the same blocks in the working model, the clone and each
    // result.
    detail::LayeredBox ids;
    StructuralModel original;
    std::unique_ptr<StructuralModelImpliciter> impliciter;
    Stack stack;
};

// The default thickness of 1 between the horizons makes the planar field exactly reachable, so
// values are checked to 1e-6 at every vertex.
TEST_F(LayeredBoxImpliciter, ReproducesPlanarLayersOnEveryBlockVertex) {
    const auto result = impliciter->build();
    ASSERT_EQ(result.nb_blocks(), 2u);
    for (const auto& block : result.blocks()) {
        const auto& mesh = block.mesh();
        // The result's block mesh keeps the vertex count of the input mesh.
        EXPECT_EQ(mesh.nb_vertices(), original.block(block.id()).mesh().nb_vertices());
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            EXPECT_NEAR(field->value(v), layered_field(mesh.point(v)), 1e-6)
                << block.name() << " vertex " << v;
        }
        // One probe point per block, chosen inside it. In the lower block, (333, 444, 111) gives
        // (111 - 16.65 - 8.88 - 300) / 100 = -2.1453.
        const Point<3> inside{{333, 444, block.id() == ids.lower ? 111.0 : 333.0}};
        EXPECT_NEAR(*result.implicit_value(block, inside), layered_field(inside), 1e-6);
    }
    for (index_t h = 0; h < 3; ++h) {
        const auto& horizon = result.horizons_stack().horizon(stack.horizons[h]);
        // The first horizon is at 0 and each unit of thickness 1 lowers the next value by 1,
        // giving 0, -1 and -2.
        EXPECT_EQ(*result.horizon_implicit_value(horizon), -static_cast<double>(h));
    }
    // The working model only received the horizon values.
    const auto& working = impliciter->structural_model();
    // The attribute and the horizons appear only in the result, not in the model held by the
    // impliciter.
    EXPECT_FALSE(
        working.block(ids.lower).mesh().vertex_attribute_manager().attribute_exists(
            ImplicitStructuralModel::implicit_attribute_name));
    EXPECT_EQ(working.nb_horizons(), 0u);
}

// A second build reuses each block's grid and starts from the previous field. It must still give
// the same structure, the same iso-values and values within 1e-6.
TEST_F(LayeredBoxImpliciter, SecondBuildKeepsIsoValuesAndStructure) {
    const auto first = impliciter->build();
    const auto second = impliciter->build();
    ASSERT_EQ(second.nb_blocks(), first.nb_blocks());
    EXPECT_EQ(second.nb_surfaces(), first.nb_surfaces());
    EXPECT_EQ(second.nb_unique_vertices(), first.nb_unique_vertices());
    for (const auto& horizon : first.horizons_stack().horizons()) {
        EXPECT_EQ(
            second.horizon_implicit_value(second.horizons_stack().horizon(horizon.id())),
            first.horizon_implicit_value(horizon));
    }
    for (const auto& block : first.blocks()) {
        const auto& other = second.block(block.id());
        ASSERT_EQ(other.mesh().nb_vertices(), block.mesh().nb_vertices());
        // The middle index is just an existing vertex, so the point is known to lie in the block.
        const Point<3> point = block.mesh().point(block.mesh().nb_vertices() / 2);
        EXPECT_NEAR(*second.implicit_value(other, point),
                    *first.implicit_value(block, point), 1e-6);
    }
}

// The given stack is filled with the fixture's uuids, and the data are added in the same order.
// The two builds are therefore compared to within a few ulps rather than a tolerance.
TEST_F(LayeredBoxImpliciter, StackGivenAtConstructionGivesTheSameResult) {
    HorizonsStack<3> given;
    fill_stack(HorizonsStackBuilder<3>{given}, &stack);
    StructuralModelImpliciter other{original.clone(), std::move(given)};
    add_data(other);
    const auto expected = impliciter->build();
    const auto result = other.build();
    for (const auto& horizon : expected.horizons_stack().horizons()) {
        EXPECT_EQ(
            result.horizon_implicit_value(result.horizons_stack().horizon(horizon.id())),
            expected.horizon_implicit_value(horizon));
    }
    for (const auto& block : expected.blocks()) {
        const auto& mesh = block.mesh();
        const auto& same = result.block(block.id()).mesh();
        ASSERT_EQ(same.nb_vertices(), mesh.nb_vertices());
        const auto a = mesh.vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        const auto b = same.vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        for (index_t v = 0; v < mesh.nb_vertices(); ++v)
            EXPECT_DOUBLE_EQ(b->value(v), a->value(v));
    }
}

// A block of another model is rejected with std::out_of_range. A horizon outside the stack is
// rejected with a QuarzelException carrying a fixed message.
TEST_F(LayeredBoxImpliciter, RefusesForeignBlocksAndHorizons) {
    const auto& horizon = impliciter->horizons_stack().horizon(stack.horizons[0]);
    StructuralModel other_model;
    const uuid foreign = StructuralModelBuilder{other_model}.add_block();
    EXPECT_THROW(
        impliciter->add_horizon_data_pointset_in_block(
            other_model.block(foreign), horizon, *horizon_points(300, 0, 500), 1.0),
        std::out_of_range);

    HorizonsStack<3> other_stack;
    const uuid stray = HorizonsStackBuilder<3>{other_stack}.add_horizon();
    // try with FAIL, rather than EXPECT_THROW, so the message text can be compared as well.
    try {
        impliciter->add_horizon_data_pointset_in_block(
            impliciter->structural_model().block(ids.lower), other_stack.horizon(stray),
            *horizon_points(300, 0, 500), 1.0);
        FAIL() << "a horizon outside the stack was accepted";
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[StructuralModelImpliciter::add_horizon_data_pointset] This horizon "
            "was not defined in the horizon stack.");
    }
}

// These impliciters have no data points either, so the expected messages show that the stack is
// checked before the blocks' data.
TEST_F(LayeredBoxImpliciter, BuildRefusesStacksItCannotWalk) {
    struct Case {
        const char* name;
        bool second_chain;
        const char* message;
    };
    // In "two chains", the same builder receives two unlinked three-horizon chains. Walking the
    // above/under relations from one chain reaches only three of the six horizons.
    const std::vector<Case> cases{
        {"empty stack", false,
         "[StructuralModelImpliciter::horizon_isovalues_from_su_thicknesses] Cannot "
         "compute necessary isovalues: no horizons were provided in the HorizonsStack."},
        {"two chains", true,
         "[StructuralModelImpliciter::build] Invalid HorizonsStack: could not find all "
         "horizons using the above/under relations between horizons and stratigraphic "
         "units."},
    };
    for (const auto& c : cases) {
        StructuralModelImpliciter other{original.clone()};
        if (c.second_chain) {
            fill_stack(other.horizons_stack_builder());
            fill_stack(other.horizons_stack_builder());
        }
        try {
            other.build();
            // ADD_FAILURE, not FAIL, so the loop goes on to the next case.
            ADD_FAILURE() << c.name << " was built";
        } catch (const QuarzelException& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

// Only the upper block receives picks. The message must name the lower block by its name and id
// string.
TEST_F(LayeredBoxImpliciter, BlockWithoutDataPointFailsTheBuild) {
    StructuralModelImpliciter other{original.clone()};
    fill_stack(other.horizons_stack_builder(), &stack);
    const auto& horizon = other.horizons_stack().horizon(stack.horizons[0]);
    other.add_horizon_data_pointset_in_block(other.structural_model().block(ids.upper),
                                             horizon, *horizon_points(300, 250, 500),
                                             1.0);
    try {
        other.build();
        FAIL() << "a block without data was solved";
    } catch (const QuarzelException& error) {
        // The block is read from `other`'s model, so its name matches the one in the message.
        const auto& lower = other.structural_model().block(ids.lower);
        EXPECT_EQ(std::string(error.what()),
                  absl::StrCat("[StructuralModelImpliciter::build] Block \"", lower.name(),
                               "\" (", lower.id().string(),
                               ") has no data point: its field cannot be computed."));
    }
}

// After a failed first solve, the next build starts from scratch. Adding real data then lets the
// same impliciter succeed.
TEST_F(LayeredBoxImpliciter, BuildsAgainAfterAFailedFirstSolve) {
    StructuralModelImpliciter other{original.clone()};
    fill_stack(other.horizons_stack_builder(), &stack);
    // Points of zero weight size the grids but cannot fit a field.
    for (const auto& block : {ids.lower, ids.upper}) {
        other.add_horizon_data_pointset_in_block(
            other.structural_model().block(block),
            other.horizons_stack().horizon(stack.horizons[0]),
            *horizon_points(depths[0], 0, 500), 0.0);
    }
    // Only the exception type is pinned, not which check raised it.
    EXPECT_THROW(other.build(), QuarzelException);
    add_data(other);
    const auto result = other.build();
    // This point lies in the lower block (z 111 < 250), so the second build's fit is checked where
    // the first one failed.
    const Point<3> inside{{333, 444, 111}};
    EXPECT_NEAR(*result.implicit_value(result.block(ids.lower), inside),
                layered_field(inside), 1e-6);
}

// Each of -1, NaN and HUGE_VAL (infinity) must be refused for a weight and for a thickness.
TEST_F(LayeredBoxImpliciter, RefusesBadWeightsAndThicknessesAndWarnsOfIgnoredPoints) {
    const auto& lower = impliciter->structural_model().block(ids.lower);
    const auto& top = impliciter->horizons_stack().horizon(stack.horizons[0]);
    for (const double weight : {-1.0, std::nan(""), HUGE_VAL}) {
        EXPECT_THROW(impliciter->add_horizon_data_pointset_in_block(
                         lower, top, *horizon_points(300, 0, 250), weight),
                     QuarzelException)
            << weight;
    }
    const auto& unit = impliciter->horizons_stack().stratigraphic_unit(stack.units[1]);
    for (const double thickness : {-1.0, std::nan(""), HUGE_VAL}) {
        // The bad thickness is caught at build, not when it is set. The same unit is overwritten
        // on each pass.
        impliciter->set_stratigraphic_unit_thickness(unit, thickness);
        EXPECT_THROW(impliciter->build(), QuarzelException) << thickness;
    }
    // The valid thickness is restored so that the build below can succeed and its warnings can be
    // inspected.
    impliciter->set_stratigraphic_unit_thickness(unit, 1.0);

    // Two points of the top horizon above the box (z up to 500).
    auto above = PointSet<3>::create();
    auto builder = PointSetBuilder<3>::create(*above);
    // z = 600 and 700 exceed the box's top at 500, so both points lie outside the lower block's
    // box and are counted together in one warning.
    builder->create_point(Point<3>{{100, 100, 600}});
    builder->create_point(Point<3>{{200, 100, 700}});
    impliciter->add_horizon_data_pointset_in_block(lower, top, *above, 1.0);
    std::vector<std::string> warnings;
    // set_sink returns the sink it replaces. It is restored after the build so that later logging
    // goes back to its former sink.
    const auto previous =
        Logger::set_sink([&](Logger::Level level, absl::string_view line) {
            if (level == Logger::Level::warn)
                warnings.emplace_back(line);
        });
    impliciter->build();
    Logger::set_sink(previous);
    // Exactly one warning: that build logs no other warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              absl::StrCat("[StructuralModelImpliciter::build] 2 data points of block \"",
                           lower.name(), "\" (", lower.id().string(),
                           ") lie outside the block's box and were ignored."));
}

// No fixture is used here, because the model must hold a horizon before the impliciter is
// constructed.
TEST(StructuralModelImpliciter, RefusesAModelWithHorizons) {
    StructuralModel model;
    StructuralModelBuilder{model}.add_horizon();
    try {
        StructuralModelImpliciter impliciter{std::move(model)};
        FAIL() << "a model with horizons was accepted";
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(error.what(),
                     "[StructuralModelImpliciter::Impl] No horizon should be present in "
                     "initial model.");
    }
}

// A wedge block, the half x + z <= 100 of the cube [0, 100]^3, bounded by
// five triangulated surfaces and not meshed.
TEST(StructuralModelImpliciter, CarvesAMeshForABlockWithoutPolyhedra) {
    // The five faces are the bottom z = 0, the side x = 0, the slope x + z = 100, and the
    // triangles y = 0 and y = 100. Corners shared between faces are merged into unique vertices
    // from their coordinates.
    ImplicitImplicitationLibrary::initialize();
    StructuralModel model;
    StructuralModelBuilder builder{model};
    const uuid block = builder.add_block();
    const auto p = [](double x, double y, double z) { return Point<3>{{x, y, z}}; };
    const auto add_face = [&](std::vector<Point<3>> points,
                              std::vector<std::array<index_t, 3>> triangles) {
        auto mesh = TriangulatedSurface<3>::create();
        auto mesh_builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
        for (const auto& point : points)
            mesh_builder->create_point(point);
        mesh_builder->create_triangles(triangles);
        mesh_builder->compute_polygon_adjacencies();
        const uuid face = builder.add_surface();
        builder.update_surface_mesh(face, std::move(mesh));
        builder.add_surface_block_boundary_relationship(face, block);
    };
    add_face({p(0, 0, 0), p(100, 0, 0), p(100, 100, 0), p(0, 100, 0)},
             {{0, 1, 2}, {0, 2, 3}});
    add_face({p(0, 0, 0), p(0, 100, 0), p(0, 100, 100), p(0, 0, 100)},
             {{0, 1, 2}, {0, 2, 3}});
    add_face({p(100, 0, 0), p(100, 100, 0), p(0, 100, 100), p(0, 0, 100)},
             {{0, 1, 2}, {0, 2, 3}});
    add_face({p(0, 0, 0), p(100, 0, 0), p(0, 0, 100)}, {{0, 1, 2}});
    add_face({p(0, 100, 0), p(100, 100, 0), p(0, 100, 100)}, {{0, 1, 2}});
    builder.compute_unique_vertices_from_coordinates();

    // Two horizons, z = 60 (value 0) over z = 20 (value -1): the field is
    // (z - 60) / 40.
    StructuralModelImpliciter impliciter{std::move(model)};
    auto stack = impliciter.horizons_stack_builder();
    const uuid top = stack.add_horizon(), unit = stack.add_stratigraphic_unit(),
               base = stack.add_horizon();
    stack.set_horizon_above(top, unit);
    stack.set_horizon_under(base, unit);
    // The bound x < 100 - z keeps the picks inside the wedge. At z = 60 this gives x of 5, 17.5
    // and 30 times 8 values of y, so 24 picks. At z = 20 it gives six values of x (80 is
    // excluded), so 48 picks.
    for (const auto& [horizon, z] : {std::make_pair(top, 60.0), std::make_pair(base, 20.0)}) {
        auto points = PointSet<3>::create();
        auto points_builder = PointSetBuilder<3>::create(*points);
        for (double x = 5; x < 100 - z; x += 12.5) {
            for (double y = 5; y < 100; y += 12.5)
                points_builder->create_point(p(x, y, z));
        }
        impliciter.add_horizon_data_pointset_in_block(
            impliciter.structural_model().block(block),
            impliciter.horizons_stack().horizon(horizon), *points, 1.0);
    }
    const auto result = impliciter.build();

    // The carved mesh exists only in the result. The working block stays without polyhedra, and
    // the carved mesh takes the block's id.
    EXPECT_EQ(impliciter.structural_model().block(block).mesh().nb_polyhedra(), 0u);
    const auto& mesh = result.block(block).mesh();
    ASSERT_GT(mesh.nb_polyhedra(), 0u);
    EXPECT_EQ(mesh.id(), block);
    double volume = 0;
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        volume += mesh.polyhedron_volume(t);
        for (const index_t v : mesh.polyhedron_vertices(t)) {
            const auto& point = mesh.point(v);
            // No tetrahedron reaches past the slope. Together with the total volume of 500000
            // (half the cube), this shows the tetrahedra fill exactly the wedge.
            EXPECT_LE(point.value(0) + point.value(2), 100 + 1e-9) << point.string();
        }
    }
    EXPECT_NEAR(volume, 100 * 100 * 100 / 2.0, 1e-6);

    // Every vertex belongs to a tetrahedron and carries the field, those the
    // boundary insertion added included.
    std::vector<bool> used(mesh.nb_vertices(), false);
    for (index_t t = 0; t < mesh.nb_polyhedra(); ++t) {
        for (const index_t v : mesh.polyhedron_vertices(t))
            used[v] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
    const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
        ImplicitStructuralModel::implicit_attribute_name);
    // Every vertex, including those the boundary insertion added, carries the linear field. For
    // example, z = 40 gives (40 - 60) / 40 = -0.5.
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        EXPECT_NEAR(field->value(v), (mesh.point(v).value(2) - 60) / 40, 1e-6)
            << mesh.point(v).string();
    }
    const Point<3> inside{{20, 50, 40}};
    EXPECT_NEAR(*result.implicit_value(result.block(block), inside), -0.5, 1e-6);
}

// One horizon picked along the line y = 500, z = 300 of a block meshed by a
// 100 m lattice: the picks leave the field free to turn about the line (it
// is then flat at their value). Orientation points fix the dip: the field
// becomes the distance to the plane through the line with their normal,
// growing towards the side the normals point to (the younger strata).
TEST(StructuralModelImpliciter, OrientationPointsFixTheDipThatALineOfPicksLeavesFree) {
    // The grid has 10 x 10 x 5 cells of 100 m, giving 11 x 11 x 6 vertices over [0, 1000]^2 x [0,
    // 500]. A single horizon needs no unit, and its value is 0.
    ImplicitImplicitationLibrary::initialize();
    struct Case {
        const char* name;
        double slope;  // dz / dy of the layering; none without orientations
        bool oriented;
    };
    const Case cases[] = {
        {"no orientation: flat at the picks' value", 0, false},
        {"dipping to -y", 0.3, true},
        {"dipping to +y", -0.2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StructuralModel model;
        uuid block;
        {
            StructuralModelBuilder builder{model};
            block = builder.add_block();
            builder.update_block_mesh(
                block, convert_grid_into_tetrahedral_solid(LightRegularGrid<3>{
                           Point<3>{{0, 0, 0}}, {{10, 10, 5}}, {{100, 100, 100}}}));
        }
        StructuralModelImpliciter impliciter{std::move(model)};
        const uuid horizon = impliciter.horizons_stack_builder().add_horizon();
        const auto& working = impliciter.structural_model().block(block);
        auto picks = PointSet<3>::create();
        auto picks_builder = PointSetBuilder<3>::create(*picks);
        // Gives 21 picks, all on y = 500, z = 300. Nothing in them constrains the y or z direction
        // of the field's gradient.
        for (double x = 0; x <= 1000; x += 50)
            picks_builder->create_point(Point<3>{{x, 500, 300}});
        impliciter.add_horizon_data_pointset_in_block(
            working, impliciter.horizons_stack().horizon(horizon), *picks, 1.0);
        // Normals of any length, pointing up (towards younger strata).
        const Vector<3> normal{{0, -2 * c.slope, 2}};
        if (c.oriented) {
            auto dips = PointSet<3>::create();
            auto dips_builder = PointSetBuilder<3>::create(*dips);
            // Two orientation points inside the box with the same normal, one normal per point as
            // the counts must match.
            dips_builder->create_point(Point<3>{{200, 150, 120}});
            dips_builder->create_point(Point<3>{{800, 850, 410}});
            impliciter.add_orientation_pointset_in_block(working, *dips, {normal, normal},
                                                         1.0);
        }
        const auto result = impliciter.build();
        const auto& mesh = result.block(block).mesh();
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        const double length = normal.length();
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            const auto& p = mesh.point(v);
            // Without orientations the field stays flat at 0, the first horizon's value. For s =
            // 0.3, the vertex (0, 500, 400) expects 100 * 2 / 2.088, about 95.8.
            const double expected =
                c.oriented ? (p.value(2) - 300 - c.slope * (p.value(1) - 500)) * 2 / length
                           : 0;
            EXPECT_NEAR(field->value(v), expected, 0.05) << p.string();  // of 500
        }
    }
}

// Each bad set must be refused: no normals for one point (counts differ), a zero normal, a
// negative weight, and a block of another model, which gives std::out_of_range.
TEST_F(LayeredBoxImpliciter, RefusesBadOrientationSets) {
    const auto& block = impliciter->structural_model().block(ids.lower);
    auto points = PointSet<3>::create();
    PointSetBuilder<3>::create(*points)->create_point(Point<3>{{500, 500, 100}});
    const Vector<3> up{{0, 0, 1}};
    EXPECT_THROW(impliciter->add_orientation_pointset_in_block(block, *points, {}, 1.0),
                 QuarzelException);
    EXPECT_THROW(impliciter->add_orientation_pointset_in_block(
                     block, *points, {Vector<3>{{0, 0, 0}}}, 1.0),
                 QuarzelException);
    EXPECT_THROW(impliciter->add_orientation_pointset_in_block(block, *points, {up}, -1.0),
                 QuarzelException);
    StructuralModel other;
    const uuid stranger = StructuralModelBuilder{other}.add_block();
    EXPECT_THROW(
        impliciter->add_orientation_pointset_in_block(other.block(stranger), *points, {up}, 1.0),
        std::out_of_range);
}

}  // namespace
}  // namespace lithra
