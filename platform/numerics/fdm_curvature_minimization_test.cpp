/*
 * Tests the curvature-minimisation solver on a folded two-dimensional section. It checks that the
 * field is stored as a grid-vertex attribute, with NaN at vertices of no active cell, and that a
 * warm start from a stored field converges at once. It also checks that ignored data points are
 * logged together in one debug line. Finally, a cut grid without cuts must reproduce the regular
 * grid's field and interpolate bilinearly inside a cell.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/logger.h"
#include "platform/numerics/cut_grid_fdm_curvature_minimization.h"
#include "platform/numerics/cut_grid_scalar_function.h"
#include "platform/numerics/detail/curvature_solver.h"
#include "platform/numerics/fdm_curvature_minimization.h"

namespace lithra {
namespace {

// Keeps positions, values and weights in three parallel vectors, so index p refers to the same
// data point in each; add is the only way to grow them, which keeps the three sizes equal.
template <index_t dimension>
class PointData : public DataConstraintsManager<dimension> {
public:
    void add(const Point<dimension>& point, double value, double weight = 1) {
        points_.push_back(point);
        values_.push_back(value);
        weights_.push_back(weight);
    }
    index_t nb_data_points() const override { return points_.size(); }
    const Point<dimension>& data_point_position(index_t p) const override {
        return points_[p];
    }
    double data_point_value(index_t p) const override { return values_[p]; }
    double data_point_weight(index_t p) const override { return weights_[p]; }

private:
    std::vector<Point<dimension>> points_;
    std::vector<double> values_, weights_;
};

// Folded layers: value = y - 4 - 3 sin(x / 5), sampled along four horizons.
PointData<2> folded_data() {
    PointData<2> data;
    for (int i = 0; i <= 40; ++i) {
        for (int layer = 0; layer < 4; ++layer) {
            // x = 0.75 i runs from 0 to 30, across the whole grid; layers 0 to 3 get values 0, 6,
            // 12, 18. For i = 0 and layer 1: x = 0, y = 10 and value 6, which equals 10 - 4 - 3
            // sin(0).
            const double x = 0.75 * i, y = 4 + 6 * layer + 3 * std::sin(x / 5);
            data.add(Point<2>{{x, y}}, 6.0 * layer);
        }
    }
    return data;
}

LightRegularGrid<2> section_grid() {
    // The tests address vertex (30, 30) and cell (29, 29) of this grid, whose unit spacing puts
    // vertex (i, j) at (i, j).
    return {Point<2>{{0, 0}}, {30, 30}, {1.0, 1.0}};
}

// Wraps a plain computation grid in a CutGrid with no cut applied, so its result can be compared
// with the regular solver's.
class UncutGrid : public CutGrid<2> {
public:
    explicit UncutGrid(ComputationGrid<2>&& grid) : CutGrid<2>(std::move(grid)) {}
};

TEST(FDMCurvatureMinimization, StoresTheFieldAndStartsFromAStoredOne) {
    ComputationGrid<2> grid{section_grid()};
    // Only the top-right cell is inactive, so vertex (30, 30), a corner of no other cell, is no
    // unknown and must come out NaN.
    const std::array<index_t, 2> inactive[] = {{29, 29}};
    grid.set_inactive_cells(inactive);
    const auto data = folded_data();
    FDMCurvatureMinimization<2> solver(grid, data);
    solver.compute_scalar_function("field");
    const auto field =
        grid.grid_vertex_attribute_manager().find_attribute<double>("field");
    EXPECT_TRUE(std::isnan(field->value(grid.vertex_index({30, 30}))));
    // At vertex (10, 10) the folded formula gives 10 - 4 - 3 sin(2), about 3.27; the fitted field
    // must lie within 0.1 of it.
    EXPECT_NEAR(field->value(grid.vertex_index({10, 10})), 10 - 4 - 3 * std::sin(2.0), 0.1);
    EXPECT_TRUE(solver.last_report().converged);

    FDMCurvatureMinimization<2> warm(grid, data);
    warm.use_scalar_function_preconditioning(grid, "field");
    warm.compute_scalar_function("again");
    // Starting from the converged "field", the second solve should need at most one iteration,
    // although it writes to another attribute.
    EXPECT_LE(warm.last_report().nb_iterations, 1u);
    EXPECT_THROW(warm.use_scalar_function_preconditioning(grid, "absent"),
                 QuarzelException);
}

TEST(FDMCurvatureMinimization, IgnoredDataPointsAreCountedInOneDebugLine) {
    ComputationGrid<2> grid{section_grid()};
    auto data = folded_data();
    // The points at x = -5 and x = 100 lie outside every cell of the 0 to 30 grid, so both are
    // ignored and must be counted together.
    data.add(Point<2>{{-5, 3}}, 1.0);
    data.add(Point<2>{{100, 3}}, 1.0);
    std::vector<std::string> lines;
    // Every line logged at debug level or above goes into `lines`, so the assertion below also
    // rules out any extra output from the solve.
    const auto previous_level = Logger::set_level(Logger::Level::debug);
    auto previous_sink = Logger::set_sink(
        [&](Logger::Level, absl::string_view line) { lines.emplace_back(line); });
    FDMCurvatureMinimization<2>(grid, data).compute_scalar_function("field");
    // The sink and level are restored before any ASSERT can return early, since the sink captures
    // the local vector by reference.
    Logger::set_sink(previous_sink);
    Logger::set_level(previous_level);
    ASSERT_EQ(lines.size(), 1u);
    // The single line must carry the count of both ignored points.
    EXPECT_NE(lines[0].find(" 2 data points"), std::string::npos) << lines[0];
}

TEST(CutGridFDMCurvatureMinimization, WithoutCutsGivesTheRegularField) {
    const auto data = folded_data();
    ComputationGrid<2> regular{section_grid()};
    FDMCurvatureMinimization<2>(regular, data).compute_scalar_function("field");
    UncutGrid cut{ComputationGrid<2>{section_grid()}};
    CutGridFDMCurvatureMinimization<2>(cut, data).compute_scalar_function("field");

    const auto expected =
        regular.grid_vertex_attribute_manager().find_attribute<double>("field");
    const auto obtained =
        cut.grid_vertex_attribute_manager().find_attribute<double>("field");
    double largest = 0, difference = 0;
    // There are no inactive cells here, so no value is NaN and every vertex is compared, relative
    // to the largest absolute value of the field.
    for (index_t v = 0; v < regular.nb_grid_vertices(); ++v) {
        largest = std::max(largest, std::abs(expected->value(v)));
        difference =
            std::max(difference, std::abs(expected->value(v) - obtained->value(v)));
        // The cut grid's node values must equal the stored attribute exactly.
        EXPECT_EQ(cut.get_node_value(v), obtained->value(v));
    }
    EXPECT_LE(difference, 1e-8 * largest);

    CutGridScalarFunction<2> function(cut);
    // The point lies in cell (10, 10) at local coordinates u = 0.5 and v = 0.25. The bilinear
    // weights are (1-u)(1-v) = 0.375, u(1-v) = 0.375, (1-u)v = 0.125 and uv = 0.125, for corners
    // (10,10), (11,10), (10,11) and (11,11).
    const Point<2> inside{{10.5, 10.25}};
    const auto value = function.value(inside, {10, 10}, 0);
    ASSERT_TRUE(value.has_value());
    const double corners[] = {obtained->value(cut.vertex_index({10, 10})),
                              obtained->value(cut.vertex_index({11, 10})),
                              obtained->value(cut.vertex_index({10, 11})),
                              obtained->value(cut.vertex_index({11, 11}))};
    EXPECT_NEAR(
        *value,
        0.375 * corners[0] + 0.375 * corners[1] + 0.125 * corners[2] + 0.125 * corners[3],
        1e-12);
    // Cell (12, 10) does not hold the point, so no value is returned.
    EXPECT_FALSE(function.value(inside, {12, 10}, 0).has_value());
}

}  // namespace
}  // namespace lithra
