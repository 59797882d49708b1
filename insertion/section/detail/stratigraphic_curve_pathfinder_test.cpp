#include "insertion/section/detail/stratigraphic_curve_pathfinder.h"

#include <gtest/gtest.h>

#include "insertion/section/detail/stratigraphic_test_sections.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {

// Every point of a path lies in the stratigraphic triangle of its polygon.
void expect_points_in_their_triangles(const StratigraphicSection& model,
                                      const std::vector<StratigraphicPathPoint>& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto& surface = *path[i].surface;
        const auto vertices =
            surface.mesh().polygon_vertices(path[i].polygon_edge.polygon_id);
        const Triangle<2> image{model.stratigraphic_coordinates(surface, vertices[0]),
                                model.stratigraphic_coordinates(surface, vertices[1]),
                                model.stratigraphic_coordinates(surface, vertices[2])};
        EXPECT_NE(point_triangle_position(path[i].point, image), Position::outside)
            << "point " << i;
    }
}

TEST(StratigraphicCurvePathfinder, LocatesEveryCurveVertexInItsTriangle) {
    const auto strip = build_strip_section();
    const auto& surface = strip.surfaces()[0];
    struct Case {
        const char* name;
        std::vector<Point<2>> curve;
        index_t start_vertex;
        index_t start_polygon;
        // Expected points (curve vertices, in walking order) and polygons.
        std::vector<index_t> vertices;
        std::vector<index_t> polygons;
    };
    const std::vector<Case> cases{
        {"all in the start triangle",
         {point2(0.6, 0.2), point2(0.8, 0.3), point2(0.9, 0.1)},
         0,
         0,
         {0, 1, 2},
         {0, 0, 0}},
        {"start on an edge, leaving through it",
         {point2(1, 0.5), point2(1.5, 0.8)},
         0,
         0,
         {0, 1},
         {0, 3}},
        {"start on an edge, heading into its triangle",
         {point2(0.5, 0.5), point2(0.8, 0.2)},
         0,
         0,
         {0, 1},
         {0, 0}},
        {"start on an edge, heading into the triangle across it",
         {point2(0.5, 0.5), point2(0.8, 0.2)},
         0,
         1,
         {0, 1},
         {1, 0}},
        {"a vertex reached on an edge, the curve going on beyond it",
         {point2(0.2, 0.1), point2(0.5, 0.5), point2(0.2, 0.7)},
         0,
         0,
         {0, 1, 2},
         {0, NO_ID, 1}},
        {"start on the border, heading in",
         {point2(0.5, 0), point2(0.5, 0.3)},
         0,
         0,
         {0, 1},
         {0, 0}},
        {"far vertex two triangles away",
         {point2(0.2, 0.1), point2(1.8, 0.1)},
         0,
         0,
         {0, 1},
         {0, 2}},
        {"started at the last vertex, walks backward",
         {point2(0.2, 0.1), point2(1.8, 0.1)},
         1,
         2,
         {1, 0},
         {2, 0}},
        {"far vertex on the line to the opposite vertex, before it",
         {point2(0.25, 0.75), point2(0.75, 0.25)},
         0,
         1,
         {0, 1},
         {1, 0}},
        {"vertices on triangle edges",
         {point2(0.5, 0.5), point2(1.5, 0.5), point2(2.5, 0.5), point2(2.5, 0.9),
          point2(0.2, 0.9)},
         0,
         1,
         {0, 1, 2, 3, 4},
         {1, 2, 4, 5, 1}},
        {"through a mesh vertex",
         {point2(0.5, 0.75), point2(1.5, 1.25)},
         0,
         1,
         {0, 1},
         {1, 8}},
        {"ending on a mesh vertex",
         {point2(0.5, 0.75), point2(1, 1)},
         0,
         1,
         {0, 1},
         {1, NO_ID}},
        {"along mesh edges",
         {point2(0.25, 0.25), point2(1.75, 1.75), point2(2.5, 1)},
         0,
         0,
         {0, 1, 2},
         {0, NO_ID, NO_ID}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto curve = create_polyline(test.curve);
        StratigraphicCurvePathfinder pathfinder{strip, *curve, surface,
                                                test.start_polygon, test.start_vertex};
        const auto path = pathfinder.get_next_path();
        ASSERT_EQ(path.size(), test.vertices.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            EXPECT_EQ(path[i].point, test.curve[test.vertices[i]]) << "point " << i;
            if (test.polygons[i] != NO_ID) {
                EXPECT_EQ(path[i].polygon_edge.polygon_id, test.polygons[i])
                    << "point " << i;
            }
            EXPECT_EQ(path[i].surface, &surface);
            EXPECT_EQ(path[i].vertex, NO_ID);
        }
        EXPECT_EQ(path.front().polygon_edge.edge_id, 0);
        expect_points_in_their_triangles(strip, path);
    }
}

TEST(StratigraphicCurvePathfinder, RefusesToCrossTheSurfaceBorder) {
    const auto strip = build_strip_section();
    const auto curve =
        create_polyline(std::vector<Point<2>>{point2(0.5, 0.2), point2(0.5, 2.5)});
    StratigraphicCurvePathfinder pathfinder{strip, *curve, strip.surfaces()[0], 0, 0};
    try {
        pathfinder.get_next_path();
        FAIL() << "the walk left the surface";
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(
            error.what(),
            "[get_next_path] Current path goes through a polygon edge with no "
            "adjacent polygon, whereas no intersection with model borders was found.");
    }
}

TEST(StratigraphicCurvePathfinder, NeedsATriangulatedSurface) {
    Section section;
    SectionBuilder builder{section};
    builder.set_surface_mesh(builder.add_surface(), SurfaceMesh<2>::create());
    const StratigraphicSection model{
        ImplicitCrossSection{CrossSection{std::move(section)}}};
    const auto curve = create_polyline(std::vector<Point<2>>{point2(0, 0), point2(1, 0)});
    EXPECT_THROW(StratigraphicCurvePathfinder(model, *curve, model.surfaces()[0], 0, 0),
                 std::bad_cast);
}

}  // namespace
}  // namespace detail
}  // namespace lithra
