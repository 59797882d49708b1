// consumer: a one-block model of a 10 m cube with two flat horizons, made
// implicit through the installed libraries; prints the field half-way
// between the horizons and fails unless it lies half-way between their
// values.
#include <cmath>
#include <iostream>

#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/structural_model_impliciter.h"
#include "insertion/implicit_insertion_library.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/point_set_builder.h"

int main() {
    using namespace lithra;
    ImplicitImplicitationLibrary::initialize();
    ImplicitInsertionLibrary::initialize();

    StructuralModel model;
    uuid block;
    {
        StructuralModelBuilder builder{model};
        // The 10 x 10 x 10 grid of 1 m cells from the origin spans the 10 m cube.
        block = builder.add_block();
        builder.update_block_mesh(
            block, convert_grid_into_tetrahedral_solid(
                       LightRegularGrid<3>{Point<3>{{0, 0, 0}}, {10, 10, 10}, {1.0, 1.0, 1.0}}));
    }
    StructuralModelImpliciter impliciter{std::move(model)};
    auto stack = impliciter.horizons_stack_builder();
    // The three ids are filled left to right: horizon, unit, horizon.
    const uuid top = stack.add_horizon(), unit = stack.add_stratigraphic_unit(),
               base = stack.add_horizon();
    // The unit lies under top and above base.
    stack.set_horizon_above(top, unit);
    stack.set_horizon_under(base, unit);
    // The thickness 4 is the elevation gap between the data at z = 7 and z = 3.
    impliciter.set_stratigraphic_unit_thickness(
        impliciter.horizons_stack().stratigraphic_unit(unit), 4);
    // Each horizon gets 11 x 11 points covering the cube's footprint at its elevation.
    for (const auto& [horizon, z] : {std::pair<uuid, double>{top, 7}, {base, 3}}) {
        auto points = PointSet<3>::create();
        auto builder = PointSetBuilder<3>::create(*points);
        for (int i = 0; i <= 10; ++i) {
            for (int j = 0; j <= 10; ++j)
                builder->create_point(Point<3>{{double(i), double(j), z}});
        }
        impliciter.add_horizon_data_pointset_in_block(
            impliciter.structural_model().block(block),
            impliciter.horizons_stack().horizon(horizon), *points, 1.0);
    }
    const auto result = impliciter.build();
    // Dereferenced directly, so the result must carry a value for both horizons.
    const double top_value = *result.horizon_implicit_value(result.horizons_stack().horizon(top));
    const double base_value =
        *result.horizon_implicit_value(result.horizons_stack().horizon(base));
    // (5, 5, 5) lies half-way between z = 3 and z = 7. The result is empty when the point falls
    // outside the block.
    const auto middle = result.implicit_value(result.block(block), Point<3>{{5, 5, 5}});
    std::cout << "horizons at " << top_value << " and " << base_value
              << ", half-way between them: " << middle.value_or(NAN) << '\n';
    // Fails when the point lies outside the block or its value is 0.1 or more from the mean of the
    // two horizon values. The empty case is printed as nan by value_or(NAN) above.
    const bool fine = middle && std::abs(*middle - (top_value + base_value) / 2) < 0.1;
    return fine ? 0 : 1;
}
