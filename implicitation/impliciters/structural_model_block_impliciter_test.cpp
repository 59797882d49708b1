#include <gtest/gtest.h>

#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/structural_model_block_impliciter.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/horizons_stack_builder.h"
#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace {

// Two horizontal horizons, z = 30 (value 1) and z = 70 (value 5), sampled
// every 20 m in the box [0, 100] x [0, 80] x [0, 100]: the field is
// 1 + (z - 30) / 10.
class TwoHorizonBlock : public ::testing::Test {
protected:
    TwoHorizonBlock() {
        ImplicitImplicitationLibrary::initialize();
        HorizonsStackBuilder<3> builder{stack};
        top = builder.add_horizon();
        unit = builder.add_stratigraphic_unit();
        base = builder.add_horizon();
        builder.set_horizon_above(top, unit);
        builder.set_horizon_under(base, unit);
        box.add_point(Point<3>{{0, 0, 0}});
        box.add_point(Point<3>{{100, 80, 100}});
        impliciter = std::make_unique<detail::StructuralModelBlockImpliciter>(box);
        impliciter->add_horizon_data_pointset(stack.horizon(top), *plane(70), 1.0);
        impliciter->add_horizon_data_pointset(stack.horizon(base), *plane(30), 1.0);
    }

    static std::unique_ptr<PointSet<3>> plane(double z) {
        auto points = PointSet<3>::create();
        auto builder = PointSetBuilder<3>::create(*points);
        for (double x = 10; x < 100; x += 20) {
            for (double y = 10; y < 80; y += 20)
                builder->create_point(Point<3>{{x, y, z}});
        }
        return points;
    }

    void set_values() {
        impliciter->set_horizon_implicit_value(stack.horizon(top), 5.0);
        impliciter->set_horizon_implicit_value(stack.horizon(base), 1.0);
    }

    HorizonsStack<3> stack;
    uuid top, unit, base;
    BoundingBox<3> box;
    std::unique_ptr<detail::StructuralModelBlockImpliciter> impliciter;
};

TEST_F(TwoHorizonBlock, GridSpansTheBoxExactlyAndIsReused) {
    set_values();
    const auto first = impliciter->build_block_mesh();
    EXPECT_EQ(first->bounding_box().min(), box.min());
    EXPECT_EQ(first->bounding_box().max(), box.max());
    const auto field = first->vertex_attribute_manager().find_attribute<double>(
        ImplicitStructuralModel::implicit_attribute_name);
    for (index_t v = 0; v < first->nb_vertices(); ++v) {
        EXPECT_NEAR(field->value(v), 1 + (first->point(v).value(2) - 30) / 10, 1e-6);
    }
    // The second solve reuses the grid and starts from the first field; new
    // values move the field.
    impliciter->set_horizon_implicit_value(stack.horizon(top), 9.0);
    const auto second = impliciter->build_block_mesh();
    ASSERT_EQ(second->nb_vertices(), first->nb_vertices());
    const auto moved = second->vertex_attribute_manager().find_attribute<double>(
        ImplicitStructuralModel::implicit_attribute_name);
    for (index_t v = 0; v < second->nb_vertices(); ++v) {
        EXPECT_NEAR(moved->value(v), 1 + (second->point(v).value(2) - 30) / 5, 1e-6);
    }
}

TEST_F(TwoHorizonBlock, ImplicitModelCopiesTheStackWithItsValues) {
    set_values();
    const auto model = impliciter->build_implicit_model(stack);
    ASSERT_EQ(model.nb_blocks(), 1u);
    EXPECT_EQ(model.nb_horizons(), 0u);
    const auto& copied = model.horizons_stack();
    ASSERT_TRUE(copied.has_horizon(top) && copied.has_horizon(base));
    EXPECT_TRUE(copied.has_stratigraphic_unit(unit));
    EXPECT_EQ(copied.above(base), unit);
    EXPECT_EQ(*model.horizon_implicit_value(copied.horizon(top)), 5.0);
    EXPECT_EQ(*model.horizon_implicit_value(copied.horizon(base)), 1.0);
    const auto value = model.implicit_value(model.blocks()[0], Point<3>{{33, 44, 50}});
    ASSERT_TRUE(value);
    EXPECT_NEAR(*value, 3.0, 1e-6);
    EXPECT_EQ(model.boundaries(model.blocks()[0]).size(), 1u);
}

TEST_F(TwoHorizonBlock, GridKeepsTheNodesOfTheLatticeItIsAlignedWith) {
    // Cells of 50 x 40 x 50 against data 20 apart: the grid is the lattice,
    // every node of which keeps its solved value.
    const LightRegularGrid<3> lattice{box.min(), {{2, 2, 2}}, {{50, 40, 50}}};
    impliciter->align_grid_with(lattice);
    set_values();
    const auto solid = impliciter->build_block_mesh();
    EXPECT_EQ(solid->nb_vertices(), 3u * 3u * 3u);
    const auto field = solid->vertex_attribute_manager().find_attribute<double>(
        ImplicitStructuralModel::implicit_attribute_name);
    for (index_t node = 0; node < lattice.nb_grid_vertices(); ++node) {
        const auto point = lattice.point(node);
        const auto value = impliciter->node_value(point);
        ASSERT_TRUE(value) << point.string();
        EXPECT_NEAR(*value, 1 + (point.value(2) - 30) / 10, 1e-6);
    }
    // Between nodes there is no grid vertex to read.
    EXPECT_FALSE(impliciter->node_value(Point<3>{{25, 40, 50}}));
    EXPECT_EQ(field->value(solid->nb_vertices() - 1), *impliciter->node_value(box.max()));

    // A lattice of 1 m cells is merged by 20, the data spacing. One of cells
    // just over 1 m in counts no divisor merges (97, 79) would make a grid
    // thousands of times the spacing's: the spacing's grid is used.
    struct Case {
        std::array<index_t, 3> cells;
        index_t nb_vertices;
    };
    for (const Case& c : {Case{{{100, 80, 100}}, 6 * 5 * 6}, Case{{{97, 79, 97}}, 6 * 5 * 6}}) {
        detail::StructuralModelBlockImpliciter fine{box};
        fine.align_grid_with(LightRegularGrid<3>{
            box.min(), c.cells, {{100.0 / c.cells[0], 80.0 / c.cells[1], 100.0 / c.cells[2]}}});
        fine.add_horizon_data_pointset(stack.horizon(top), *plane(70), 1.0);
        fine.add_horizon_data_pointset(stack.horizon(base), *plane(30), 1.0);
        fine.set_horizon_implicit_value(stack.horizon(top), 5.0);
        fine.set_horizon_implicit_value(stack.horizon(base), 1.0);
        EXPECT_EQ(fine.build_block_mesh()->nb_vertices(), c.nb_vertices) << c.cells[0];
    }
}

// 49 cells of 1/49 end a rounding short of 1: the grid laid through them
// still reaches the box's max corner, where the block mesh has vertices.
TEST(StructuralModelBlockImpliciter, AlignedGridSpansTheBoxThatTheLatticeMissesByRounding) {
    ASSERT_LT(49 * (1.0 / 49), 1.0);
    BoundingBox<3> box;
    box.add_point(Point<3>{{0, 0, 0}});
    box.add_point(Point<3>{{1, 1, 1}});
    HorizonsStack<3> stack;
    const uuid horizon = HorizonsStackBuilder<3>{stack}.add_horizon();
    auto points = PointSet<3>::create();
    auto builder = PointSetBuilder<3>::create(*points);
    // Picks 0.02 apart: the lattice's cells are kept as they are.
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 50; ++j)
            builder->create_point(Point<3>{{0.01 + 0.02 * i, 0.01 + 0.02 * j, 0.5}});
    }
    detail::StructuralModelBlockImpliciter impliciter{box};
    impliciter.align_grid_with(
        LightRegularGrid<3>{box.min(), {{49, 49, 49}}, {{1.0 / 49, 1.0 / 49, 1.0 / 49}}});
    impliciter.add_horizon_data_pointset(stack.horizon(horizon), *points, 1.0);
    impliciter.set_horizon_implicit_value(stack.horizon(horizon), 0.0);
    const auto solid = impliciter.build_block_mesh();
    EXPECT_EQ(solid->nb_vertices(), 50u * 50u * 50u);
    EXPECT_EQ(solid->bounding_box().min(), box.min());
    EXPECT_GE(solid->bounding_box().max().value(0), 1.0);
    EXPECT_TRUE(impliciter.node_value(Point<3>{{0, 0, 0}}));
}

TEST_F(TwoHorizonBlock, MissingValuesAndMissingDataFail) {
    // A horizon of the stack without value, no data point on it.
    HorizonsStackBuilder<3>{stack}.add_horizon();
    set_values();
    EXPECT_THROW(impliciter->build_implicit_model(stack), std::out_of_range);

    detail::StructuralModelBlockImpliciter empty{box};
    try {
        empty.build_block_mesh();
        FAIL() << "a block without data point was solved";
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[StructuralModelBlockImpliciter::build_block_mesh] The block has no "
            "data point: its grid cannot be sized.");
    }
}

}  // namespace
}  // namespace lithra
