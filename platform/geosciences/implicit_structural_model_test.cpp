/*
 * Checks ImplicitStructuralModel point queries and builder edits on a two-block layered box. Its
 * lower block carries a linear field, which interpolation on tetrahedra must reproduce up to
 * rounding. The tests cover exact location of points on vertices, edges, facets and just outside,
 * and the rejection of bad vertex indices and of blocks from another BRep. They also cover
 * query-tree invalidation after re-meshing, the independence of clone(), and the pruning of
 * horizon values when the stack is replaced.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/implicit_structural_model_builder.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace {

// Linear in x, y and z, so any linear interpolation on a tetrahedron gives it back. For example,
// (1, 1, 1) gives 1 + 2 + 3 = 6.
double linear_field(const Point<3>& p) {
    return p.value(0) + 2 * p.value(1) + 3 * p.value(2);
}

// The layered box [0, 4]^2 x [0, 4] as an implicit structural model, the
// lower block carrying the linear field x + 2y + 3z (which interpolation
// must reproduce), the upper one no field.
class ImplicitLayeredBox : public ::testing::Test {
protected:
    // Builds the box as a plain StructuralModel, then moves it into the implicit model. The ids
    // returned by build_layered_box are then used to look blocks up in the implicit model.
    ImplicitLayeredBox() {
        StructuralModel structural_model;
        StructuralModelBuilder builder{structural_model};
        ids = detail::build_layered_box(builder, {{4, 4, 4}}, {{2, 2, 1}}, true);
        model = std::make_unique<ImplicitStructuralModel>(std::move(structural_model));
        ImplicitStructuralModelBuilder implicit_builder{*model};
        const auto& block = model->block(ids.lower);
        // Every vertex of the lower block is written, so none of them keeps the NaN default. The
        // upper block gets no field attribute at all.
        for (index_t v = 0; v < block.mesh().nb_vertices(); ++v) {
            implicit_builder.set_implicit_value(block, v,
                                                linear_field(block.mesh().point(v)));
        }
    }

    absl::optional<double> lower_value(const ImplicitStructuralModel& m,
                                       const Point<3>& point) const {
        return m.implicit_value(m.block(ids.lower), point);
    }

    detail::LayeredBox ids;
    std::unique_ptr<ImplicitStructuralModel> model;
};

TEST_F(ImplicitLayeredBox, InterpolatesExactlyLocatedPoints) {
    // The smallest double above 2.0, where the lower block's top lies, so (1, 1,
    // just_above_middle) is off that block by one ulp.
    const double just_above_middle = std::nextafter(2.0, 3.0);
    const std::vector<Point<3>> inside{
        Point<3>{{2, 2, 2}},        // vertex
        Point<3>{{1, 1, 1}},        // cell diagonal: edge of six tetrahedra
        Point<3>{{0.5, 0, 0.25}},   // border face
        Point<3>{{2, 1.5, 0.5}},    // facet between two cells
        Point<3>{{0.3, 1.7, 1.1}},  // strictly inside
        Point<3>{{4, 4, 2}},        // corner of the block
    };
    for (const auto& point : inside) {
        const auto value = lower_value(*model, point);
        ASSERT_TRUE(value) << point.string();
        // The tolerance allows only rounding in the weights. For example, (0.3, 1.7, 1.1) expects
        // 0.3 + 3.4 + 3.3 = 7.0.
        EXPECT_NEAR(*value, linear_field(point), 1e-12) << point.string();
    }
    // Exact location: a point one ulp above the block is outside it.
    for (const auto& point : {Point<3>{{1, 1, just_above_middle}}, Point<3>{{-1, 1, 1}},
                              Point<3>{{1, 1, 3}}}) {
        // (-1, 1, 1) is off the box in x, and (1, 1, 3) lies above the lower block, so the lower
        // block must answer none for both.
        EXPECT_EQ(lower_value(*model, point), absl::nullopt) << point.string();
    }
    // The upper block has no field attribute, so a point inside it gives none rather than a value
    // or a throw.
    EXPECT_EQ(model->implicit_value(model->block(ids.upper), Point<3>{{1, 1, 3}}),
              absl::nullopt);
    const auto& vertex = model->block(ids.lower).mesh().point(0);
    // Exact equality: a point equal to a vertex must return the stored value unchanged.
    EXPECT_EQ(*lower_value(*model, vertex), linear_field(vertex));
}

TEST_F(ImplicitLayeredBox, UnwrittenVerticesAndForeignBlocksAreRejected) {
    ImplicitStructuralModelBuilder builder{*model};
    const auto& upper = model->block(ids.upper);
    // Writing one vertex creates the upper block's attribute, so vertex 1, never written, reads
    // the NaN default.
    builder.set_implicit_value(upper, 0, 1.0);
    const auto field = upper.mesh().vertex_attribute_manager().find_attribute<double>(
        ImplicitStructuralModel::implicit_attribute_name);
    EXPECT_TRUE(std::isnan(field->value(1)));
    // nb_vertices is one past the last valid index, so this write must throw.
    EXPECT_THROW(builder.set_implicit_value(upper, upper.mesh().nb_vertices(), 0.0),
                 QuarzelException);
    BRep other;
    // A block of a separate BRep: its uuid is not a block of the model, so both the setter and the
    // query must throw.
    const uuid foreign = BRepBuilder{other}.add_block();
    EXPECT_THROW(builder.set_implicit_value(other.block(foreign), 0, 0.0),
                 QuarzelException);
    EXPECT_THROW(model->implicit_value(other.block(foreign), Point<3>{}),
                 QuarzelException);
}

TEST_F(ImplicitLayeredBox, QueryTreesFollowMeshChanges) {
    // Makes the lower block's tree get built on the old mesh, so the queries below check that
    // update_block_mesh dropped it.
    ASSERT_TRUE(lower_value(*model, Point<3>{{3, 3, 1}}));
    ImplicitStructuralModelBuilder builder{*model};
    // One cell [0, 1]^3 now, carrying the field + 10: answers must come from
    // the new mesh, not from the tree built on the old one.
    builder.update_block_mesh(
        ids.lower, detail::make_box_solid(Point<3>{}, {{1, 1, 1}}, {{1, 1, 1}}));
    const auto& block = model->block(ids.lower);
    for (index_t v = 0; v < block.mesh().nb_vertices(); ++v) {
        builder.set_implicit_value(block, v, linear_field(block.mesh().point(v)) + 10);
    }
    // (3, 3, 1) was inside the old lower block but lies outside the new unit cell, so an answer
    // here would come from a stale tree.
    EXPECT_EQ(lower_value(*model, Point<3>{{3, 3, 1}}), absl::nullopt);
    // The centre of the unit cell gives 0.5 + 1 + 1.5 = 3, plus 10 = 13.
    EXPECT_NEAR(*lower_value(*model, Point<3>{{0.5, 0.5, 0.5}}), 13.0, 1e-12);
}

TEST_F(ImplicitLayeredBox, CloneIsIndependent) {
    ImplicitStructuralModelBuilder builder{*model};
    // Two different horizons are made here: this one in the implicit horizons stack, and the one
    // below in the structural model. Each has its own uuid and its own edits.
    const uuid horizon = builder.horizons_stack_builder().add_horizon();
    builder.set_horizon_implicit_value(model->horizons_stack().horizon(horizon), 7.0);
    const uuid model_horizon = builder.add_horizon();
    builder.add_surface_in_horizon(ids.middle, model_horizon);

    // All later edits go through copy_builder, so every check below compares the untouched
    // original with the edited copy.
    ImplicitStructuralModel copy = model->clone();
    ImplicitStructuralModelBuilder copy_builder{copy};
    copy_builder.set_horizon_implicit_value(copy.horizons_stack().horizon(horizon), 8.0);
    copy_builder.set_implicit_value(copy.block(ids.lower), 0, 100.0);
    copy_builder.add_surface_in_horizon(ids.upper_faces[5], model_horizon);

    EXPECT_EQ(*model->horizon_implicit_value(model->horizons_stack().horizon(horizon)),
              7.0);
    EXPECT_EQ(*copy.horizon_implicit_value(copy.horizons_stack().horizon(horizon)), 8.0);
    const auto& point = model->block(ids.lower).mesh().point(0);
    EXPECT_EQ(*lower_value(*model, point), linear_field(point));
    EXPECT_EQ(*lower_value(copy, point), 100.0);
    // The original keeps only ids.middle in the model horizon, while the copy also gained
    // upper_faces[5].
    EXPECT_EQ(model->horizon_surfaces(model->horizon(model_horizon)).size(), 1u);
    EXPECT_EQ(copy.horizon_surfaces(copy.horizon(model_horizon)).size(), 2u);
    EXPECT_EQ(copy.nb_blocks(), 2u);
    // The copy still has a single structural horizon: adding a surface to it created no new one.
    EXPECT_EQ(copy.structural_model().nb_horizons(), 1u);
}

TEST_F(ImplicitLayeredBox, NewStackDropsValuesOfHorizonsItLacks) {
    ImplicitStructuralModelBuilder builder{*model};
    const uuid kept = builder.horizons_stack_builder().add_horizon();
    builder.set_horizon_implicit_value(model->horizons_stack().horizon(kept), 1.0);
    // A stack built separately that holds only fresh. Moving it in removes kept from the model,
    // along with kept's value of 1.0.
    HorizonsStack<3> stack;
    const uuid fresh = HorizonsStackBuilder<3>{stack}.add_horizon();
    builder.set_horizons_stack(std::move(stack));
    EXPECT_TRUE(model->horizons_stack().has_horizon(fresh));
    EXPECT_FALSE(model->horizons_stack().has_horizon(kept));
    // fresh never had a value set, and the replacement does not carry kept's value over to it.
    EXPECT_EQ(model->horizon_implicit_value(model->horizons_stack().horizon(fresh)),
              absl::nullopt);
}

}  // namespace
}  // namespace lithra
