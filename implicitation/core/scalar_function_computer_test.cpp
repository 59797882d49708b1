#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "implicitation/core/implicit_data_manager.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/core/scalar_function_computer.h"
#include "platform/basic/logger.h"
#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace {

// Two dipping planes of a linear field value = x + 2z, sampled on a regular
// pattern that covers the box.
ImplicitDataManager<3> dipping_layers(const uuid& top, const uuid& base) {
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
    data.set_data_value(top, 21.0);
    computer.compute_scalar_function_with_value_preconditioning("second", "first");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(&computer.grid_with_results(), &grid);

    const auto first =
        grid.grid_vertex_attribute_manager().find_attribute<double>("first");
    ASSERT_TRUE(grid.grid_vertex_attribute_manager().attribute_exists("second"));
    // Inside the data's hull (the slab between the two planes) the linear field is exact.
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        const auto point = grid.point(v);
        const double expected = point.value(0) + 2 * point.value(2);
        if (expected < 8 || expected > 20)
            continue;
        EXPECT_NEAR(first->value(v), expected, 1e-6 * 20) << point.string();
    }
}

TEST_F(ScalarFunctionComputerTest, MissingPreconditioningWarnsOnceAndStillComputes) {
    const uuid top, base;
    const auto data = dipping_layers(top, base);
    ScalarFunctionComputer<3> computer(data, unit_box(10), 2.0);
    CapturedLog log;
    computer.compute_scalar_function_with_value_preconditioning("field",
                                                                "never_computed");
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
    const ScalarFunctionComputer<3> computer(data, unit_box(10), 1e-4);
    EXPECT_LE(computer.grid_with_results().nb_cells(), 10000000u);
    EXPECT_GT(computer.grid_with_results().nb_cells(), 9000000u);
    EXPECT_THROW(ScalarFunctionComputer<3>(data, BoundingBox<3>{}, 1.0),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
