#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/stratigraphic_section_builder.h"
#include "platform/model/detail/split_square_section_fixture.h"

namespace lithra {
namespace {

Point<2> p(double x, double y) {
    return Point<2>{{x, y}};
}

// The split square with stratigraphic coordinates: the left surface maps
// (x, y) to (x, y - 0.1 x); the right one is shifted by (0.5, 0), except its
// copy of (1, 0.5) under the fault, which is lowered by a further 0.2 so
// that the two sides of the fault have different images.
class StratigraphicSplitSquare : public ::testing::Test {
protected:
    StratigraphicSplitSquare() {
        CrossSection cross_section;
        CrossSectionBuilder cross_section_builder{cross_section};
        ids = detail::build_split_square_section(cross_section_builder);
        model = std::make_unique<StratigraphicSection>(
            ImplicitCrossSection{std::move(cross_section)});
        StratigraphicSectionBuilder builder{*model};
        const auto& left = model->surface(ids.left).mesh();
        for (index_t v = 0; v < left.nb_vertices(); ++v) {
            const auto& point = left.point(v);
            builder.set_stratigraphic_coordinates(
                ids.left, v, p(point.value(0), point.value(1) - 0.1 * point.value(0)));
        }
        const auto& right = model->surface(ids.right).mesh();
        for (index_t v = 0; v < right.nb_vertices(); ++v) {
            const auto& point = right.point(v);
            builder.set_stratigraphic_coordinates(
                ids.right, v,
                p(point.value(0) + 0.5, point.value(1) - (v == 6 ? 0.2 : 0.0)));
        }
    }

    const Surface<2>& left() const { return model->surface(ids.left); }
    const Surface<2>& right() const { return model->surface(ids.right); }

    detail::SplitSquareSection ids;
    std::unique_ptr<StratigraphicSection> model;
};

void expect_curve(const EdgedCurve<2>& curve,
                  const std::vector<std::pair<Point<2>, Point<2>>>& segments,
                  const std::vector<PolygonEdge>& polygon_edges) {
    ASSERT_EQ(curve.nb_edges(), segments.size());
    const auto attribute = curve.edge_attribute_manager().find_attribute<PolygonEdge>(
        StratigraphicSection::stratigraphic_line_polygon_edge_attribute_name);
    for (index_t e = 0; e < curve.nb_edges(); ++e) {
        EXPECT_EQ(curve.segment(e).vertex(0), segments[e].first) << "edge " << e;
        EXPECT_EQ(curve.segment(e).vertex(1), segments[e].second) << "edge " << e;
        EXPECT_EQ(attribute->value(e), polygon_edges[e]) << "edge " << e;
    }
}

TEST_F(StratigraphicSplitSquare, StoresCoordinatesPerMeshVertexAndKeepsThemInClones) {
    EXPECT_EQ(model->stratigraphic_coordinates(left(), 1), p(1, -0.1));
    EXPECT_EQ(model->stratigraphic_coordinates(right(), 4), p(1.5, 0.5));
    EXPECT_EQ(model->stratigraphic_coordinates(right(), 6), p(1.5, 0.3));
    const auto copy = model->clone();
    EXPECT_EQ(copy.stratigraphic_coordinates(copy.surface(ids.right), 6), p(1.5, 0.3));

    StratigraphicSectionBuilder builder{*model};
    EXPECT_THROW(builder.set_stratigraphic_coordinates(ids.left, 5, p(0, 0)),
                 QuarzelException);
    EXPECT_THROW(model->stratigraphic_coordinates(left(), 5), QuarzelException);
    EXPECT_EQ(model->stratigraphic_coordinates(left(), 1), p(1, -0.1));

    StratigraphicSection bare{ImplicitCrossSection{CrossSection{}}};
    SectionBuilder bare_builder{bare};
    bare_builder.set_surface_mesh(
        bare_builder.add_surface(),
        detail::make_triangles({p(0, 0), p(1, 0), p(0, 1)}, {{0, 1, 2}}));
    try {
        bare.stratigraphic_coordinates(bare.surfaces()[0], 0);
        FAIL() << "no coordinates were set";
    } catch (const QuarzelException& error) {
        EXPECT_NE(std::string(error.what()).find("has no stratigraphic coordinates"),
                  std::string::npos);
    }
}

TEST_F(StratigraphicSplitSquare, LineImagesFollowThePolygonEdgesOnEachSide) {
    // A boundary line gives one curve on the side of the surface, with the
    // orientation of its polygon edges: the middle line runs upward, the
    // left surface lies on its left, the right surface on its right.
    auto middle_left = model->stratigraphic_line(left(), model->line(ids.middle));
    ASSERT_EQ(middle_left.size(), 1u);
    expect_curve(*middle_left[0], {{p(1, -0.1), p(1, 0.4)}, {p(1, 0.4), p(1, 0.9)}},
                 {PolygonEdge{0, 1}, PolygonEdge{1, 1}});
    EXPECT_EQ(middle_left[0]->nb_vertices(), 3u);

    auto middle_right = model->stratigraphic_line(right(), model->line(ids.middle));
    ASSERT_EQ(middle_right.size(), 1u);
    // Under the fault the right mesh's copy of (1, 0.5) has its own image.
    expect_curve(*middle_right[0], {{p(1.5, 0.3), p(1.5, 0)}, {p(1.5, 1), p(1.5, 0.5)}},
                 {PolygonEdge{4, 0}, PolygonEdge{3, 0}});

    // An internal line gives its two sides, left then right.
    auto fault = model->stratigraphic_line(right(), model->line(ids.fault));
    ASSERT_EQ(fault.size(), 2u);
    expect_curve(*fault[0], {{p(1.5, 0.5), p(2, 0.5)}}, {PolygonEdge{3, 1}});
    expect_curve(*fault[1], {{p(2, 0.5), p(1.5, 0.3)}}, {PolygonEdge{4, 2}});

    EXPECT_THROW(model->stratigraphic_line(right(), model->line(ids.borders[0])),
                 QuarzelException);
}

TEST_F(StratigraphicSplitSquare, MapsStratigraphicPointsThroughTheirTriangle) {
    // Left triangle 0 is (0,0) (1,0) (1,0.5), its image (0,0) (1,-0.1) (1,0.4).
    struct Case {
        Point<2> stratigraphic;
        Point<2> expected;
    };
    const std::vector<Case> cases{
        {p(1, -0.1), p(1, 0)},        // vertex image: the vertex itself
        {p(0.5, -0.05), p(0.5, 0)},   // on an edge image
        {p(0.8, 0.02), p(0.8, 0.1)},  // inside
        {p(2, -0.1), p(2, 0.1)},      // outside: the affine map extended
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto point =
            model->geometric_coordinates(left(), cases[i].stratigraphic, 0);
        EXPECT_NEAR(point.value(0), cases[i].expected.value(0), 1e-12) << "case " << i;
        EXPECT_NEAR(point.value(1), cases[i].expected.value(1), 1e-12) << "case " << i;
    }
    EXPECT_THROW(model->geometric_coordinates(left(), p(0, 0), 3), QuarzelException);

    // A flat image maps points on its edges, and refuses any other point.
    StratigraphicSectionBuilder builder{*model};
    builder.set_stratigraphic_coordinates(ids.left, 2, p(0.5, -0.05));
    const auto on_edge = model->geometric_coordinates(left(), p(0.5, -0.05), 0);
    EXPECT_EQ(on_edge, p(1, 0.5));
    EXPECT_THROW(model->geometric_coordinates(left(), p(0.5, 1), 0), QuarzelException);
}

TEST_F(StratigraphicSplitSquare, FindsTheFirstTriangleHoldingAStratigraphicPoint) {
    EXPECT_EQ(model->stratigraphic_containing_polygon(left(), p(0.8, 0.02)), 0u);
    // On the image of the edge shared by triangles 0 and 1: the smaller one.
    EXPECT_EQ(model->stratigraphic_containing_polygon(left(), p(0.5, 0.2)), 0u);
    EXPECT_EQ(model->stratigraphic_containing_polygon(left(), p(0.2, 0.8)), 2u);
    EXPECT_EQ(model->stratigraphic_containing_polygon(left(), p(1.2, 0.5)),
              absl::nullopt);
    // Between the two images of the fault, only the right surface's
    // triangle 4 (under the fault) holds the point.
    EXPECT_EQ(model->stratigraphic_containing_polygon(right(), p(1.6, 0.3)), 4u);
}

}  // namespace
}  // namespace lithra
