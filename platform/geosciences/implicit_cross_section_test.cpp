/*
 * Tests ImplicitCrossSection on the split-square fixture, whose left surface gets the field x + 2y
 * while the right one gets none. The tests check values at vertices, on edges and inside
 * triangles, and the none result outside a mesh or without the attribute. They check that
 * replacing a mesh through ImplicitCrossSectionBuilder drops the stale query tree, and that
 * horizon iso-values and the model's own horizons stay apart. They also check that clone is
 * independent of later changes and that foreign surfaces and untriangulated meshes are refused.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/implicit_cross_section_builder.h"
#include "platform/model/detail/split_square_section_fixture.h"

namespace lithra {
namespace {

// The split square as an implicit cross-section, the left mesh carrying the
// field x + 2y (linear, so interpolation reproduces it exactly).
class ImplicitSplitSquare : public ::testing::Test {
protected:
    ImplicitSplitSquare() {
        CrossSection cross_section;
        CrossSectionBuilder builder{cross_section};
        ids = detail::build_split_square_section(builder);
        // A model horizon holding the fault line, distinct from any horizon of the implicit stack;
        // one test uses it to show the two are not confused.
        model_horizon = builder.add_horizon();
        builder.add_line_in_horizon(ids.fault, model_horizon);
        // The cross-section is moved into the model before the field is written, so the attribute
        // is created on the mesh the model owns.
        model = std::make_unique<ImplicitCrossSection>(std::move(cross_section));
        const auto& mesh = model->surface(ids.left).mesh();
        auto field =
            mesh.vertex_attribute_manager()
                .find_or_create_attribute<VariableAttribute, double>(
                    ImplicitCrossSection::implicit_attribute_name, 0.0, {true, false});
        // For a vertex at (1, 0.5) the value is 1 + 2*0.5 = 2.
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            field->set_value(v, mesh.point(v).value(0) + 2 * mesh.point(v).value(1));
        }
    }

    absl::optional<double> value_at(const ImplicitCrossSection& m, double x, double y) {
        return m.implicit_value(m.surface(ids.left), Point<2>{{x, y}});
    }

    detail::SplitSquareSection ids;
    uuid model_horizon;
    std::unique_ptr<ImplicitCrossSection> model;
};

TEST_F(ImplicitSplitSquare, InterpolatesTheVertexFieldInTriangles) {
    struct Case {
        double x, y;
        absl::optional<double> expected;
    };
    // Expected values are x + 2y at the query point, e.g. (0.8, 0.2) gives 0.8 + 0.4 = 1.2; points
    // outside the left mesh, including one in the right surface, give none.
    const std::vector<Case> cases{
        {1, 0.5, 2.0},              // vertex
        {0.5, 0.25, 1.0},           // edge shared by two triangles
        {0.5, 1, 2.5},              // border edge
        {0.8, 0.2, 1.2},            // inside
        {0.25, 0.75, 1.75},         // inside another triangle
        {1.5, 0.5, absl::nullopt},  // in the right surface
        {-0.1, 0.5, absl::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto value = value_at(*model, cases[i].x, cases[i].y);
        // Presence is asserted first so that the expected value is dereferenced below only when
        // both exist.
        ASSERT_EQ(value.has_value(), cases[i].expected.has_value()) << "case " << i;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *cases[i].expected) << "case " << i;
        }
    }
    // The right mesh has no field yet.
    EXPECT_EQ(model->implicit_value(model->surface(ids.right), Point<2>{{1.5, 0.5}}),
              absl::nullopt);
}

TEST_F(ImplicitSplitSquare, QueryTreesFollowMeshChanges) {
    // This first query builds a query tree on the old mesh, so the checks below show whether that
    // tree is replaced.
    ASSERT_TRUE(value_at(*model, 0.25, 0.75));
    ImplicitCrossSectionBuilder builder{*model};
    // Only the lower triangle remains, carrying x + 2y + 10: answers must
    // come from the new mesh, not from the tree built on the old one.
    auto mesh = detail::make_triangles(
        {Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{1, 0.5}}}, {{0, 1, 2}});
    auto field = mesh->vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>(
                         ImplicitCrossSection::implicit_attribute_name, 0.0);
    for (index_t v = 0; v < 3; ++v) {
        field->set_value(v, mesh->point(v).value(0) + 2 * mesh->point(v).value(1) + 10);
    }
    builder.set_surface_mesh(ids.left, std::move(mesh));
    // (0.25, 0.75) lies outside the single triangle (0,0), (1,0), (1,0.5), and (0.8, 0.2) lies
    // inside it, giving 0.8 + 0.4 + 10 = 11.2.
    EXPECT_EQ(value_at(*model, 0.25, 0.75), absl::nullopt);
    EXPECT_DOUBLE_EQ(*value_at(*model, 0.8, 0.2), 11.2);
}

TEST_F(ImplicitSplitSquare, StackValuesAndCloneIndependence) {
    EXPECT_EQ(model->nb_horizons(), 1u);
    // The model already has one horizon, model_horizon, yet the stack is empty: the two sets of
    // horizons are kept apart.
    EXPECT_EQ(model->horizons_stack().nb_horizons(), 0u);
    ImplicitCrossSectionBuilder builder{*model};
    auto stack_builder = builder.horizons_stack_builder();
    const uuid top = stack_builder.add_horizon();
    const uuid unit = stack_builder.add_stratigraphic_unit();
    stack_builder.set_horizon_above(top, unit);
    const auto& horizon = model->horizons_stack().horizon(top);
    EXPECT_EQ(model->horizon_implicit_value(horizon), absl::nullopt);
    builder.set_horizon_implicit_value(horizon, 10.0);
    EXPECT_EQ(model->horizon_implicit_value(horizon), 10.0);
    // A model horizon is not a horizon of the stack.
    EXPECT_THROW(builder.set_horizon_implicit_value(model->horizon(model_horizon), 1.0),
                 QuarzelException);

    // Every change after the clone touches the original only: the iso-value, the field at vertex 2
    // and a new horizon under the unit.
    const ImplicitCrossSection copy = model->clone();
    builder.set_horizon_implicit_value(horizon, 20.0);
    model->surface(ids.left)
        .mesh()
        .vertex_attribute_manager()
        .find_or_create_attribute<VariableAttribute, double>(
            ImplicitCrossSection::implicit_attribute_name, 0.0)
        ->set_value(2, -1.0);
    stack_builder.set_horizon_under(stack_builder.add_horizon(), unit);

    EXPECT_EQ(copy.horizon_implicit_value(copy.horizons_stack().horizon(top)), 10.0);
    EXPECT_EQ(copy.horizons_stack().nb_horizons(), 1u);
    EXPECT_EQ(copy.horizons_stack().above(unit), top);
    EXPECT_EQ(copy.horizons_stack().under(unit), absl::nullopt);
    EXPECT_DOUBLE_EQ(*value_at(copy, 1, 0.5), 2.0);
    // The test relies on vertex 2 of the left mesh lying at (1, 0.5): the original now reads -1
    // there while the copy keeps 1 + 2*0.5 = 2.
    EXPECT_DOUBLE_EQ(*value_at(*model, 1, 0.5), -1.0);
    EXPECT_EQ(copy.cross_section().nb_horizons(), 1u);
    // The copy also carries the cross-section's own components: the model horizon and its one
    // line.
    EXPECT_EQ(copy.horizon_lines(copy.horizon(model_horizon)).size(), 1u);
    EXPECT_EQ(copy.surface(ids.left).mesh().id(), ids.left);
}

TEST_F(ImplicitSplitSquare, RejectsForeignSurfacesAndUntriangulatedMeshes) {
    Section other;
    SectionBuilder other_builder{other};
    const auto& foreign = other.surface(other_builder.add_surface());
    // A surface of another Section is refused even though the call accepts any Surface<2>.
    EXPECT_THROW(model->implicit_value(foreign, Point<2>{{0, 0}}), QuarzelException);

    ImplicitCrossSectionBuilder builder{*model};
    auto polygons = SurfaceMesh<2>::create();
    builder.set_surface_mesh(ids.left, std::move(polygons));
    EXPECT_THROW(value_at(*model, 0.5, 0.5), QuarzelException);
    // The bad_cast confirms that the mesh just set is not a TriangulatedSurface<2>, which is why
    // the query above throws.
    EXPECT_THROW(
        dynamic_cast<const TriangulatedSurface<2>&>(model->surface(ids.left).mesh()),
        std::bad_cast);
}

}  // namespace
}  // namespace lithra
