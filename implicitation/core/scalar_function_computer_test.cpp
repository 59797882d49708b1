/*
 * Checks ScalarFunctionComputer on synthetic layers. A 3D linear field must be recovered exactly
 * and then reused as preconditioning, and a missing preconditioning field must give one warning.
 * The grid must stay under the cell cap for tiny target lengths. In 2D, orientation points must
 * fix the dip of a single level, and bad orientations and smoothings must be refused. Log lines
 * are captured through a temporary sink so that warnings can be counted and compared.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "implicitation/core/implicit_data_manager.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/core/scalar_function_computer.h"
#include "platform/basic/logger.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/numerics/detail/curvature_solver.h"

namespace lithra {
namespace {

// Two dipping planes of a linear field value = x + 2z, sampled on a regular
// pattern that covers the box.
ImplicitDataManager<3> dipping_layers(const uuid& top, const uuid& base) {
    // Each level gets 11 x 11 points over x and y in [0, 10], with z = (value - x) / 2 so that x +
    // 2z equals the level value; for example the top at x = 0 has z = 10 and at x = 10 has z = 5.
    ImplicitDataManager<3> data;
    for (const auto& [id, value] :
         {std::make_pair(top, 20.0), std::make_pair(base, 8.0)}) {
        auto points = PointSet<3>::create();
        auto builder = PointSetBuilder<3>::create(*points);
        for (int i = 0; i <= 10; ++i) {
            for (int j = 0; j <= 10; ++j) {
                const double x = i, y = j;
                builder->create_point(Point<3>{{x, y, (value - x) / 2}});
            }
        }
        data.add_data_pointset(id, *points, 1.0);
    }
    data.set_data_value(top, 20.0);
    data.set_data_value(base, 8.0);
    return data;
}

BoundingBox<3> unit_box(double size) {
    BoundingBox<3> box;
    box.add_point(Point<3>{{0, 0, 0}});
    box.add_point(Point<3>{{size, size, size}});
    return box;
}

// Swaps in a sink that records each log line with its level, and restores the previous sink when
// destroyed; it must be alive over the calls whose logs are checked.
struct CapturedLog {
    CapturedLog() {
        previous = Logger::set_sink([this](Logger::Level level, absl::string_view line) {
            lines.emplace_back(level, line);
        });
    }
    ~CapturedLog() { Logger::set_sink(previous); }
    std::vector<std::pair<Logger::Level, std::string>> lines;
    Logger::Sink previous;
};

class ScalarFunctionComputerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImplicitImplicitationLibrary::initialize(); }
};

TEST_F(ScalarFunctionComputerTest, ReproducesALinearFieldAndReusesItAsPreconditioning) {
    const uuid top, base;
    auto data = dipping_layers(top, base);
    ScalarFunctionComputer<3> computer(data, unit_box(10), 1.0);
    const auto& grid = computer.grid_with_results();
    CapturedLog log;
    computer.compute_scalar_function("first");
    // Changed after the first solve: the computer reads the data manager again at the second call,
    // so the second field sees the new top value.
    data.set_data_value(top, 21.0);
    computer.compute_scalar_function_with_value_preconditioning("second", "first");
    EXPECT_TRUE(log.lines.empty());
    // Both attributes land on one grid object, and the reference taken before the solves stays the
    // one returned.
    EXPECT_EQ(&computer.grid_with_results(), &grid);

    const auto first =
        grid.grid_vertex_attribute_manager().find_attribute<double>("first");
    const auto second =
        grid.grid_vertex_attribute_manager().find_attribute<double>("second");
    // Inside the data's hull (the slab between the two planes) the linear
    // field is exact; the second one reads the top value again (21), which
    // makes it 8 + (x + 2z - 8) * 13 / 12.
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        const auto point = grid.point(v);
        const double expected = point.value(0) + 2 * point.value(2);
        // Only vertices in the slab between the two data levels are checked; outside it the field
        // is not tied to the linear one.
        if (expected < 8 || expected > 20)
            continue;
        // Tolerances are relative to the largest level value, 20 here and 21 for the second field.
        EXPECT_NEAR(first->value(v), expected, 1e-6 * 20) << point.string();
        // The second field maps 8 to 8 and 20 to 21, a slope of 13/12; for example, where x + 2z =
        // 14 it expects 8 + 6 * 13 / 12 = 14.5.
        EXPECT_NEAR(second->value(v), 8 + (expected - 8) * 13 / 12, 1e-6 * 21)
            << point.string();
    }
}

TEST_F(ScalarFunctionComputerTest, MissingPreconditioningWarnsOnceAndStillComputes) {
    const uuid top, base;
    const auto data = dipping_layers(top, base);
    ScalarFunctionComputer<3> computer(data, unit_box(10), 2.0);
    CapturedLog log;
    computer.compute_scalar_function_with_value_preconditioning("field",
                                                                "never_computed");
    // Exactly one line, at warn level, carrying the message built by
    // compute_scalar_function_with_value_preconditioning; the field is still computed.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, Logger::Level::warn);
    EXPECT_EQ(
        log.lines[0].second,
        "No existing function named never_computed was found, computing scalar function "
        "without preconditioning.");
    EXPECT_TRUE(
        computer.grid_with_results().grid_vertex_attribute_manager().attribute_exists(
            "field"));
}

TEST_F(ScalarFunctionComputerTest, TinyTargetLengthsStayUnderTheCellCap) {
    const uuid top, base;
    const auto data = dipping_layers(top, base);
    // A length of 1e-4 over a 10-unit cube would ask for about 1e15 cells, so the builder must
    // enlarge the cells until the count lands between 9e6 and the 1e7 cap.
    const ScalarFunctionComputer<3> computer(data, unit_box(10), 1e-4);
    EXPECT_LE(computer.grid_with_results().nb_cells(), 10000000u);
    EXPECT_GT(computer.grid_with_results().nb_cells(), 9000000u);
    // A default-constructed box is empty, which the grid builder refuses.
    EXPECT_THROW(ScalarFunctionComputer<3>(data, BoundingBox<3>{}, 1.0),
                 QuarzelException);
}

// Data points on one tilted line leave the field's dip free (the field is
// then flat at their value); orientation points alone fix it: the field
// becomes the distance across the line, oriented by the normals.
TEST_F(ScalarFunctionComputerTest, OrientationPointsFixTheDipOfOneLevel) {
    const uuid level;
    ImplicitDataManager<2> data;
    auto points = PointSet<2>::create();
    auto builder = PointSetBuilder<2>::create(*points);
    // 21 points on the line y = 10 + 0.5x for x from 0 to 20, all at level value 0.
    for (int i = 0; i <= 20; ++i)
        builder->create_point(Point<2>{{i * 1.0, 10 + 0.5 * i}});
    data.add_data_pointset(level, *points, 1.0);
    data.set_data_value(level, 0.0);
    BoundingBox<2> box;
    box.add_point(Point<2>{{0, 0}});
    box.add_point(Point<2>{{20, 30}});
    // Signed distance to that line: (-0.5, 1) is its normal, of length sqrt(1.25), so points above
    // the line give positive values.
    const auto distance = [](const Point<2>& p) {
        return (p.value(1) - 10 - 0.5 * p.value(0)) / std::sqrt(1.25);
    };
    {
        ScalarFunctionComputer<2> computer(data, box, 1.0);
        computer.compute_scalar_function("field");
        const auto& grid = computer.grid_with_results();
        const auto field =
            grid.grid_vertex_attribute_manager().find_attribute<double>("field");
        // With only data points, the field at the last grid vertex stays at the level value 0.
        EXPECT_NEAR(field->value(grid.nb_grid_vertices() - 1), 0.0, 1e-6);
    }
    auto dips = PointSet<2>::create();
    auto dip_builder = PointSetBuilder<2>::create(*dips);
    dip_builder->create_point(Point<2>{{4, 12}});
    dip_builder->create_point(Point<2>{{16, 18}});
    // Both normals are parallel to the line's normal (-0.5, 1) but have different lengths; the
    // check on the first one below shows that stored normals come out unit length.
    const std::vector<Vector<2>> normals{Vector<2>{{-1, 2}}, Vector<2>{{-0.5, 1}}};
    data.add_orientation_pointset(*dips, normals, 1.0);
    // Adding orientation points leaves the data point count at the 21 line points.
    EXPECT_EQ(data.nb_data_points(), 21u);
    EXPECT_NEAR(data.orientation_point_normal(0).length(), 1.0, 1e-12);

    ScalarFunctionComputer<2> computer(data, box, 1.0);
    computer.compute_scalar_function("field");
    const auto& grid = computer.grid_with_results();
    const auto field = grid.grid_vertex_attribute_manager().find_attribute<double>("field");
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        // With the orientation points, every grid vertex must read its signed distance to the line
        // within 1e-4.
        EXPECT_NEAR(field->value(v), distance(grid.point(v)), 1e-4) << grid.point(v).string();
    }
    EXPECT_TRUE(computer.last_report().converged);
}

TEST_F(ScalarFunctionComputerTest, RefusesBadOrientationsAndSmoothings) {
    ImplicitDataManager<3> data;
    auto points = PointSet<3>::create();
    PointSetBuilder<3>::create(*points)->create_point(Point<3>{{1, 1, 1}});
    // Each case must throw: no normals, a zero normal, a NaN component, a negative weight and an
    // infinite weight.
    const std::vector<std::pair<std::vector<Vector<3>>, double>> cases{
        {{}, 1.0},
        {{Vector<3>{{0, 0, 0}}}, 1.0},
        {{Vector<3>{{0, 0, std::nan("")}}}, 1.0},
        {{Vector<3>{{0, 0, 1}}}, -1.0},
        {{Vector<3>{{0, 0, 1}}}, std::numeric_limits<double>::infinity()},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        EXPECT_THROW(data.add_orientation_pointset(*points, cases[c].first, cases[c].second),
                     QuarzelException)
            << "case " << c;
    }
    // A refused call stores nothing.
    EXPECT_EQ(data.nb_orientation_points(), 0u);
    ScalarFunctionComputer<3> computer(data, unit_box(4), 1.0);
    // Zero and NaN smoothings are refused, while a positive value and an empty optional are both
    // accepted.
    EXPECT_THROW(computer.set_smoothing(0.0), QuarzelException);
    EXPECT_THROW(computer.set_smoothing(std::nan("")), QuarzelException);
    computer.set_smoothing(0.5);
    computer.set_smoothing(std::nullopt);
}

}  // namespace
}  // namespace lithra
