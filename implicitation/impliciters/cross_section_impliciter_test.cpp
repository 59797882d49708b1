/*
 * Tests the isovalue computation and the cross-section impliciter. The impliciter tests run on a
 * fixture section with a left and a right surface, which get horizontal layers, single picks,
 * orientation points or points near a fault. They check the fields written on mesh vertices, warm
 * rebuilds, the errors at addition and at build, the warnings caught through a replaced logger
 * sink, the native extension and the constructor's log line.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/numerics/detail/curvature_solver.h"

#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/cross_section_impliciter.h"
#include "implicitation/impliciters/horizon_isovalues.h"
#include "platform/basic/logger.h"
#include "platform/geosciences/cross_section_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/detail/split_square_section_fixture.h"

namespace lithra {
namespace {

// Ids of the five stack items in the order make_stack creates them.
struct Stack {
    uuid top, upper_unit, middle, lower_unit, base;
};

// top / upper_unit / middle / lower_unit / base, added top first.
Stack make_stack(HorizonsStackBuilder<2> builder) {
    // The above/under links chain top, upper unit, middle, lower unit and base, so the isovalue
    // walk can reach every horizon from top.
    Stack stack;
    stack.top = builder.add_horizon();
    stack.upper_unit = builder.add_stratigraphic_unit();
    stack.middle = builder.add_horizon();
    stack.lower_unit = builder.add_stratigraphic_unit();
    stack.base = builder.add_horizon();
    builder.set_horizon_above(stack.top, stack.upper_unit);
    builder.set_horizon_under(stack.middle, stack.upper_unit);
    builder.set_horizon_above(stack.middle, stack.lower_unit);
    builder.set_horizon_under(stack.base, stack.lower_unit);
    return stack;
}

// Traced cases: thicknesses 10 and 4 give 0, -10, -14. A missing lower thickness takes the mean 10
// of those given, so base is -20. With none given each unit counts 1, giving -1 and -2. A unit
// outside the stack with 20 raises the mean to 15, so base is -10 - 15 = -25.
TEST(HorizonIsovalues, ThicknessesGiveIsovaluesFromTheFirstHorizon) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>>
            thicknesses;  // 0: upper unit, 1: lower, 2: foreign
        double top, middle, base;
    };
    const Case cases[] = {
        {"both given", {{0, 10}, {1, 4}}, 0, -10, -14},
        {"lower missing takes the mean", {{0, 10}}, 0, -10, -20},
        {"none given", {}, 0, -1, -2},
        {"a foreign unit enters the mean", {{0, 10}, {2, 20}}, 0, -10, -25},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HorizonsStack<2> stack;
        const auto ids = make_stack(HorizonsStackBuilder<2>{stack});
        detail::Thicknesses thicknesses;
        // uuid{} stands for a unit id that is not in the stack.
        const uuid units[] = {ids.upper_unit, ids.lower_unit, uuid{}};
        for (const auto& [unit, value] : test.thicknesses)
            thicknesses[units[unit]] = value;
        const auto isovalues = detail::checked_horizon_isovalues(
            stack, thicknesses, "CrossSectionImpliciter");
        EXPECT_EQ(isovalues.at(ids.top), test.top);
        EXPECT_EQ(isovalues.at(ids.middle), test.middle);
        EXPECT_EQ(isovalues.at(ids.base), test.base);
    }

    // An empty stack has no first horizon to put at 0.
    HorizonsStack<2> empty;
    EXPECT_THROW(detail::checked_horizon_isovalues(empty, {}, "CrossSectionImpliciter"),
                 QuarzelException);
    // The extra horizon has no above/under link, so the walk from top cannot reach it; the message
    // names build.
    HorizonsStack<2> two_chains;
    HorizonsStackBuilder<2> builder{two_chains};
    make_stack(builder);
    builder.add_horizon();
    try {
        detail::checked_horizon_isovalues(two_chains, {}, "CrossSectionImpliciter");
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[CrossSectionImpliciter::build] Invalid HorizonsStack: could not find all "
            "horizons using the above/under relations between horizons and "
            "stratigraphic units.");
    }
}

// Eleven points with both ends included, so the step is (x1 - x0) / 10: 0.05 to 0.95 gives 0.05,
// 0.14, ..., 0.95.
std::unique_ptr<PointSet<2>> points_along(double y, double x0, double x1) {
    auto points = PointSet<2>::create();
    auto builder = PointSetBuilder<2>::create(*points);
    for (int i = 0; i <= 10; ++i)
        builder->create_point(Point<2>{{x0 + (x1 - x0) * i / 10, y}});
    return points;
}

class CrossSectionImpliciterTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first fixture is made.
    static void SetUpTestSuite() { ImplicitImplicitationLibrary::initialize(); }

    // Each test gets a fresh section, impliciter and stack, so data added by one test never
    // reaches another.
    CrossSectionImpliciterTest() {
        CrossSection section;
        CrossSectionBuilder builder{section};
        // ids holds the fixture's left and right surface ids used below.
        ids = detail::build_split_square_section(builder);
        impliciter = std::make_unique<CrossSectionImpliciter>(std::move(section));
        stack = make_stack(impliciter->horizons_stack_builder());
    }

    // Horizontal layers: top at y = 0.8, middle at 0.5 and base at 0.2, in
    // both surfaces, with units 0.3 thick: the field is y - 0.8.
    void add_layers() {
        const auto& model = impliciter->cross_section();
        const auto& horizons = impliciter->horizons_stack();
        // Each surface gets its own x range, so every point lies inside its surface.
        for (const auto& [surface, x0, x1] : {std::make_tuple(ids.left, 0.05, 0.95),
                                              std::make_tuple(ids.right, 1.05, 1.95)}) {
            for (const auto& [horizon, y] :
                 {std::make_pair(stack.top, 0.8), std::make_pair(stack.middle, 0.5),
                  std::make_pair(stack.base, 0.2)}) {
                impliciter->add_horizon_data_pointset_in_surface(
                    model.surface(surface), horizons.horizon(horizon),
                    *points_along(y, x0, x1), 1.0);
            }
        }
        // With both units 0.3 thick the horizons get 0, -0.3 and -0.6, which matches y - 0.8 at y
        // = 0.8, 0.5 and 0.2.
        impliciter->set_stratigraphic_unit_thickness(
            horizons.stratigraphic_unit(stack.upper_unit), 0.3);
        impliciter->set_stratigraphic_unit_thickness(
            horizons.stratigraphic_unit(stack.lower_unit), 0.3);
    }

    detail::SplitSquareSection ids;
    std::unique_ptr<CrossSectionImpliciter> impliciter;
    Stack stack;
};

TEST_F(CrossSectionImpliciterTest, BuildsFieldsOnEverySurfaceAndRebuildsFromThem) {
    add_layers();
    // No report exists before the first solve.
    EXPECT_EQ(impliciter->last_solve_report(impliciter->cross_section().surface(ids.left)),
              nullptr);
    const auto result = impliciter->build();
    for (const auto& surface_id : {ids.left, ids.right}) {
        const auto* report =
            impliciter->last_solve_report(impliciter->cross_section().surface(surface_id));
        ASSERT_NE(report, nullptr);
        EXPECT_TRUE(report->converged);
        // Smoothing was never set, so the solver chose it and records at least one trial.
        EXPECT_GT(report->smoothing, 0);
        EXPECT_GT(report->nb_smoothing_trials, 0u);
    }
    // Middle is top minus the upper unit's thickness: 0 - 0.3 = -0.3.
    EXPECT_EQ(
        result.horizon_implicit_value(result.horizons_stack().horizon(stack.middle)),
        -0.3);
    for (const auto& surface_id : {ids.left, ids.right}) {
        const auto& mesh = result.surface(surface_id).mesh();
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
            ImplicitCrossSection::implicit_attribute_name);
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            EXPECT_NEAR(field->value(v), mesh.point(v).value(1) - 0.8, 0.05) << v;
        }
    }
    // The query at (0.5, 0.5) goes through the rebuilt query trees; y - 0.8 there is -0.3.
    const auto inside =
        result.implicit_value(result.surface(ids.left), Point<2>{{0.5, 0.5}});
    ASSERT_TRUE(inside.has_value());
    EXPECT_NEAR(*inside, -0.3, 0.05);

    // A second build starts from the first fields and finds the same values;
    // a thicker lower unit moves the base horizon.
    const auto again = impliciter->build();
    const auto& left = again.surface(ids.left).mesh();
    const auto before =
        result.surface(ids.left).mesh().vertex_attribute_manager().find_attribute<double>(
            ImplicitCrossSection::implicit_attribute_name);
    const auto after = left.vertex_attribute_manager().find_attribute<double>(
        ImplicitCrossSection::implicit_attribute_name);
    for (index_t v = 0; v < left.nb_vertices(); ++v) {
        EXPECT_NEAR(after->value(v), before->value(v), 1e-6);
    }
    // Base becomes -0.3 - 0.6 = -0.9, exact because it comes from the thicknesses, not from the
    // solve.
    impliciter->set_stratigraphic_unit_thickness(
        impliciter->horizons_stack().stratigraphic_unit(stack.lower_unit), 0.6);
    const auto thicker = impliciter->build();
    EXPECT_DOUBLE_EQ(
        *thicker.horizon_implicit_value(thicker.horizons_stack().horizon(stack.base)),
        -0.9);
}

// The horizon's id comes from another stack, so has_horizon fails and nothing is stored.
TEST_F(CrossSectionImpliciterTest, RefusesDataOutsideTheStackAndSurfacesWithoutPoints) {
    const auto& model = impliciter->cross_section();
    HorizonsStack<2> other;
    const auto stranger = HorizonsStackBuilder<2>{other}.add_horizon();
    try {
        impliciter->add_horizon_data_pointset_in_surface(
            model.surface(ids.left), other.horizon(stranger),
            *points_along(0.5, 0.1, 0.9), 1.0);
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[CrossSectionImpliciter::add_horizon_data_pointset] This horizon was not "
            "defined in the horizon stack.");
    }
    // An empty set is accepted at addition; the check only runs at build.
    impliciter->add_horizon_data_pointset_in_surface(
        model.surface(ids.left), impliciter->horizons_stack().horizon(stack.top),
        *PointSet<2>::create(), 1.0);
    // The build error names the surface with no points.
    try {
        impliciter->build();
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_NE(std::string(error.what()).find(ids.left.string()), std::string::npos);
    }
    // The check runs before anything is changed, so the working mesh has no field.
    EXPECT_FALSE(impliciter->cross_section()
                     .surface(ids.left)
                     .mesh()
                     .vertex_attribute_manager()
                     .attribute_exists(ImplicitCrossSection::implicit_attribute_name));
}

// One pick of the top horizon at (0.5, 0.5) in the left surface leaves its
// field flat at the pick's value; two orientation points then tilt it: the
// field becomes the distance to the line through the pick with their
// normal, growing the way the normals point. The rebuild takes them in.
TEST_F(CrossSectionImpliciterTest, OrientationPointsFixTheDipOfASinglePick) {
    const auto& model = impliciter->cross_section();
    const auto& left = model.surface(ids.left);
    auto pick = PointSet<2>::create();
    PointSetBuilder<2>::create(*pick)->create_point(Point<2>{{0.5, 0.5}});
    impliciter->add_horizon_data_pointset_in_surface(
        left, impliciter->horizons_stack().horizon(stack.top), *pick, 1.0);
    // Reads the field on every left vertex of a result.
    const auto field_at_vertices = [&](const ImplicitCrossSection& result) {
        const auto& mesh = result.surface(ids.left).mesh();
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(
            ImplicitCrossSection::implicit_attribute_name);
        std::vector<std::pair<Point<2>, double>> values;
        for (index_t v = 0; v < mesh.nb_vertices(); ++v)
            values.emplace_back(mesh.point(v), field->value(v));
        return values;
    };
    // A single pick of the top horizon, whose isovalue is 0, leaves the field flat at 0.
    for (const auto& [point, value] : field_at_vertices(impliciter->build()))
        EXPECT_NEAR(value, 0, 1e-3) << point.string();

    auto dips = PointSet<2>::create();
    auto dips_builder = PointSetBuilder<2>::create(*dips);
    dips_builder->create_point(Point<2>{{0.25, 0.2}});
    dips_builder->create_point(Point<2>{{0.75, 0.9}});
    // The normal's length is sqrt(1.25), about 1.118; only its direction and sense matter.
    const Vector<2> normal{{-0.5, 1}};
    // Refused sets add nothing, not even to a surface without data yet.
    EXPECT_THROW(impliciter->add_orientation_pointset_in_surface(left, *dips, {normal}, 1.0),
                 QuarzelException);
    // The negative weight makes this fail. The right surface gets no worker, so the later build
    // does not fail for a surface without data, and it gets no report.
    EXPECT_THROW(impliciter->add_orientation_pointset_in_surface(
                     model.surface(ids.right), *dips, {normal, normal}, -1.0),
                 QuarzelException);
    impliciter->add_orientation_pointset_in_surface(left, *dips, {normal, normal}, 1.0);
    for (const auto& [point, value] : field_at_vertices(impliciter->build())) {
        // Signed distance to the line through (0.5, 0.5) with normal (-0.5, 1). At (0.75, 0.9)
        // that is (0.4 - 0.125) / 1.118, about 0.246, positive on the side the normal points to.
        const double distance =
            (point.value(1) - 0.5 - 0.5 * (point.value(0) - 0.5)) / normal.length();
        EXPECT_NEAR(value, distance, 1e-3) << point.string();
    }
    EXPECT_EQ(impliciter->last_solve_report(model.surface(ids.right)), nullptr);
}

// Replaces the logger sink for its lifetime, keeps only warning lines, and restores the previous
// sink on destruction.
struct CapturedWarnings {
    CapturedWarnings() {
        previous = Logger::set_sink([this](Logger::Level level, absl::string_view line) {
            if (level == Logger::Level::warn)
                lines.emplace_back(line);
        });
    }
    ~CapturedWarnings() { Logger::set_sink(previous); }
    // Counts the lines that contain part, not the occurrences.
    index_t count(absl::string_view part) const {
        index_t nb = 0;
        for (const auto& line : lines)
            nb += line.find(std::string(part)) != std::string::npos ? 1 : 0;
        return nb;
    }
    std::vector<std::string> lines;
    Logger::Sink previous;
};

// True when the surface's mesh in that section holds the implicit attribute.
bool has_field(const CrossSection& section, const uuid& surface) {
    return section.surface(surface).mesh().vertex_attribute_manager().attribute_exists(
        ImplicitCrossSection::implicit_attribute_name);
}

TEST_F(CrossSectionImpliciterTest, BuildsAgainAfterAFailedFirstSolve) {
    // Points of zero weight size the grid but cannot fit a field.
    const auto& model = impliciter->cross_section();
    // The zero weight passes the weight check, so the left surface gets a worker and a grid.
    impliciter->add_horizon_data_pointset_in_surface(
        model.surface(ids.left), impliciter->horizons_stack().horizon(stack.top),
        *points_along(0.8, 0.05, 0.95), 0.0);
    // The solve fails, so the grid keeps no field and no report is stored.
    EXPECT_THROW(impliciter->build(), QuarzelException);
    add_layers();
    // This build skips the warm start because the attribute is absent, and it succeeds.
    const auto result = impliciter->build();
    const auto value = result.implicit_value(result.surface(ids.left), Point<2>{{0.5, 0.5}});
    ASSERT_TRUE(value.has_value());
    EXPECT_NEAR(*value, -0.3, 0.05);
}

TEST_F(CrossSectionImpliciterTest, ASurfaceOfAnEarlierResultNamesTheWorkingSurface) {
    const auto& horizons = impliciter->horizons_stack();
    impliciter->add_horizon_data_pointset_in_surface(
        impliciter->cross_section().surface(ids.left), horizons.horizon(stack.top),
        *points_along(0.8, 0.05, 0.95), 1.0);
    const auto first = impliciter->build();
    // The right surface first reaches the impliciter through the result.
    impliciter->add_horizon_data_pointset_in_surface(
        first.surface(ids.right), horizons.horizon(stack.top),
        *points_along(0.8, 1.05, 1.95), 1.0);
    const auto second = impliciter->build();
    // The field went onto the working model and into its new clone.
    EXPECT_TRUE(has_field(second, ids.right));
    // The earlier clone is unaffected.
    EXPECT_FALSE(has_field(first, ids.right));

    CrossSection other;
    CrossSectionBuilder other_builder{other};
    // The second section's ids are not in the working model, so has_surface fails.
    const auto foreign = detail::build_split_square_section(other_builder);
    EXPECT_THROW(impliciter->add_horizon_data_pointset_in_surface(
                     other.surface(foreign.left), horizons.horizon(stack.top),
                     *points_along(0.8, 0.05, 0.95), 1.0),
                 QuarzelException);
}

TEST_F(CrossSectionImpliciterTest, RefusesBadWeightsAtAdditionAndBadThicknessesAtBuild) {
    const auto& model = impliciter->cross_section();
    const auto& horizons = impliciter->horizons_stack();
    // NaN fails the >= 0 test and HUGE_VAL, +infinity, fails isfinite.
    for (const double weight : {-1.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(weight);
        EXPECT_THROW(impliciter->add_horizon_data_pointset_in_surface(
                         model.surface(ids.left), horizons.horizon(stack.top),
                         *points_along(0.8, 0.05, 0.95), weight),
                     QuarzelException);
    }
    add_layers();
    const auto& lower = horizons.stratigraphic_unit(stack.lower_unit);
    // Thicknesses are stored without checking; each one makes build throw with the unit's id in
    // the message.
    for (const double thickness : {-0.1, std::nan(""), -HUGE_VAL}) {
        SCOPED_TRACE(thickness);
        impliciter->set_stratigraphic_unit_thickness(lower, thickness);
        try {
            impliciter->build();
            ADD_FAILURE() << "built";
        } catch (const QuarzelException& error) {
            EXPECT_NE(std::string(error.what()).find(stack.lower_unit.string()),
                      std::string::npos)
                << error.what();
        }
    }
    // A unit may pinch out.
    impliciter->set_stratigraphic_unit_thickness(lower, 0.0);
    const auto result = impliciter->build();
    EXPECT_EQ(*result.horizon_implicit_value(result.horizons_stack().horizon(stack.base)),
              *result.horizon_implicit_value(result.horizons_stack().horizon(stack.middle)));
}

// Right surface data: full top and base horizons, and three middle points:
// one on the fault inside the surface, one beside its free end, one outside
// the surface's grid.
TEST_F(CrossSectionImpliciterTest, WarnsOfPointsOnAFaultAndOfIgnoredPoints) {
    const auto& model = impliciter->cross_section();
    const auto& horizons = impliciter->horizons_stack();
    const auto& right = model.surface(ids.right);
    impliciter->add_horizon_data_pointset_in_surface(
        right, horizons.horizon(stack.top), *points_along(0.8, 1.05, 1.95), 1.0);
    impliciter->add_horizon_data_pointset_in_surface(
        right, horizons.horizon(stack.base), *points_along(0.2, 1.05, 1.95), 1.0);
    auto middle = PointSet<2>::create();
    auto builder = PointSetBuilder<2>::create(*middle);
    // The first point lies on the fault, the second is beside its free end, and the third, at x =
    // 2.5, is outside the right grid.
    builder->create_point(Point<2>{{1.25, 0.5}});
    builder->create_point(Point<2>{{1.75, 0.5}});
    builder->create_point(Point<2>{{2.5, 0.5}});
    impliciter->add_horizon_data_pointset_in_surface(right, horizons.horizon(stack.middle),
                                                     *middle, 1.0);
    {
        // Two warnings are expected: one naming the point on the fault, and one counting the
        // ignored point.
        CapturedWarnings warnings;
        impliciter->build();
        EXPECT_EQ(warnings.count("lies exactly on line \"fault\""), 1u);
        EXPECT_EQ(warnings.count("(1.25 0.5)"), 1u);
        EXPECT_EQ(warnings.count("1 data point of surface \"right\""), 1u);
        EXPECT_EQ(warnings.lines.size(), 2u);
    }
    // The point on the fault is reported once; ignored points at every build.
    CapturedWarnings warnings;
    impliciter->build();
    EXPECT_EQ(warnings.count("lies exactly on line"), 0u);
    EXPECT_EQ(warnings.count("1 data point of surface \"right\""), 1u);
}

TEST(CrossSectionImpliciter, NativeExtensionIsOneStaticString) {
    // Called before the library is initialized, yet the text is the same.
    const auto first = CrossSectionImpliciter::native_extension_static();
    ImplicitImplicitationLibrary::initialize();
    EXPECT_EQ(first, "qz_issmer");
    // Same data pointer: both calls view the one static string.
    EXPECT_EQ(CrossSectionImpliciter::native_extension_static().data(), first.data());
}

TEST(CrossSectionImpliciter, ASectionWithHorizonsIsAcceptedAfterOneErrorLine) {
    CrossSection section;
    CrossSectionBuilder builder{section};
    detail::build_split_square_section(builder);
    // Adds a horizon to the section before it is handed to the impliciter.
    builder.add_horizon();
    std::vector<Logger::Level> levels;
    // The sink records every level; it is restored before the check, so nothing else reaches it.
    auto previous = Logger::set_sink(
        [&](Logger::Level level, absl::string_view) { levels.push_back(level); });
    CrossSectionImpliciter impliciter{std::move(section)};
    Logger::set_sink(previous);
    // Exactly one line, at error level, and construction did not throw.
    EXPECT_EQ(levels, std::vector<Logger::Level>{Logger::Level::error});
}

}  // namespace
}  // namespace lithra
