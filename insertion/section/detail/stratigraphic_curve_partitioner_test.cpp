/*
 * Checks compute_curve_parts and compute_border_intersections on the split square. A table of
 * curves is run, each on a freshly built square, and the parts are compared in order: the surface,
 * the coordinates within 1e-12, and that the triangle recorded with each point holds it. Separate
 * tests then check that the two images of the shared middle line give crossings that meet at one
 * point, that a crossing at a line vertex carries that vertex, and that unusable line images raise
 * QuarzelException with the expected messages.
 */
#include "insertion/section/detail/stratigraphic_curve_partitioner.h"

#include <gtest/gtest.h>

#include "insertion/section/detail/stratigraphic_test_sections.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/point_position.h"

namespace lithra {
namespace detail {
namespace {

// Which surface of the square an expected part lies in; expect_parts maps it to square.ids.left or
// square.ids.right.
enum class Side { left, right };

// Expected stratigraphic coordinates of a part point, checked within 1e-12, so each value must be
// traced exactly from the case's geometry.
struct ExpectedPoint {
    double x, y;
};

// One expected part: its surface and its points in path order, the first being the crossing or
// curve end its walk starts from.
struct ExpectedPart {
    Side surface;
    std::vector<ExpectedPoint> points;
};

// Because parts are matched by index, the order in which compute_curve_parts emits parts, and the
// direction each part runs, are part of what every case checks, not just the set of pieces.
void expect_parts(const StratigraphicSplitSquare& square,
                  const std::vector<CurvePart>& parts,
                  const std::vector<ExpectedPart>& expected) {
    // ASSERT returns from this function on a count mismatch, so expected[p] below is never read
    // out of range; the same holds per part for the point count.
    ASSERT_EQ(parts.size(), expected.size());
    const auto& model = *square.model;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const uuid& surface =
            expected[p].surface == Side::left ? square.ids.left : square.ids.right;
        ASSERT_EQ(parts[p].size(), expected[p].points.size()) << "part " << p;
        for (std::size_t i = 0; i < parts[p].size(); ++i) {
            const auto& point = parts[p][i];
            EXPECT_EQ(point.surface->id(), surface) << "part " << p << " point " << i;
            EXPECT_NEAR(point.point.value(0), expected[p].points[i].x, 1e-12)
                << "part " << p << " point " << i;
            EXPECT_NEAR(point.point.value(1), expected[p].points[i].y, 1e-12)
                << "part " << p << " point " << i;
            // The polygon recorded with the point holds it.
            const auto vertices =
                point.surface->mesh().polygon_vertices(point.polygon_edge.polygon_id);
            // The recorded polygon is read as a triangle of its first three vertices, each mapped
            // into the stratigraphic coordinates of the point's own surface, the space the walk
            // ran in.
            const Triangle<2> image{
                model.stratigraphic_coordinates(*point.surface, vertices[0]),
                model.stratigraphic_coordinates(*point.surface, vertices[1]),
                model.stratigraphic_coordinates(*point.surface, vertices[2])};
            // Anything but outside passes, so crossings lying on an edge or at a vertex of their
            // triangle are accepted.
            EXPECT_NE(point_triangle_position(point.point, image), Position::outside)
                << "part " << p << " point " << i;
        }
    }
}

// The curve is a single chain through the points in the given order, which is the form
// compute_curve_parts requires.
std::unique_ptr<EdgedCurve<2>> polyline(const std::vector<ExpectedPoint>& points) {
    std::vector<Point<2>> vertices;
    for (const auto& point : points)
        vertices.push_back(point2(point.x, point.y));
    return create_polyline(vertices);
}

// The split square: left surface [0, 1] x [0, 1], right surface [1, 2] x
// [0, 1] with a fault from (1, 0.5) to (1.5, 0.5) inside it.
TEST(StratigraphicCurvePartitioner, CutsCurvesIntoPartsPerSurface) {
    const auto L = Side::left;
    const auto R = Side::right;
    // right_shift is handed to build_stratigraphic_split_square; the cases that name two
    // overlapping images use -0.5, all others 0.
    struct Case {
        const char* name;
        double right_shift;
        std::vector<ExpectedPoint> curve;
        std::vector<ExpectedPart> parts;
    };
    // Worked example, "through both surfaces": edge (-0.5, 0.3)-(0.5, 0.35) meets x = 0 halfway,
    // at y = 0.325, and edge (1.5, 0.4)-(2.5, 0.45) meets x = 2 halfway, at y = 0.425. The right
    // part starts from its border crossing at x = 2 and runs backward to the middle crossing at
    // (1, 0.375), where the left part ends.
    const std::vector<Case> cases{
        {"outside every surface", 0, {{3, 3}, {4, 4}}, {}},
        {"inside one surface, meeting no line",
         0,
         {{0.2, 0.2}, {0.5, 0.6}, {0.8, 0.3}},
         {{L, {{0.2, 0.2}, {0.5, 0.6}, {0.8, 0.3}}}}},
        {"first vertex in two overlapping images, meeting no line",
         -0.5,
         {{0.7, 0.2}, {0.8, 0.3}},
         {{L, {{0.7, 0.2}, {0.8, 0.3}}}, {R, {{0.7, 0.2}, {0.8, 0.3}}}}},
        {"leaving across the outer border and coming back",
         0,
         {{0.5, 0.2}, {-0.5, 0.5}, {0.5, 0.8}},
         {{L, {{0, 0.35}, {0.5, 0.2}}}, {L, {{0, 0.65}, {0.5, 0.8}}}}},
        {"entering from outside",
         0,
         {{-0.5, 0.5}, {0.5, 0.5}},
         {{L, {{0, 0.5}, {0.5, 0.5}}}}},
        {"from one surface into the other",
         0,
         {{0.5, 0.25}, {1.5, 0.25}},
         {{L, {{1, 0.25}, {0.5, 0.25}}}, {R, {{1, 0.25}, {1.5, 0.25}}}}},
        {"across the fault",
         0,
         {{1.25, 0.25}, {1.25, 0.75}},
         {{R, {{1.25, 0.5}, {1.25, 0.75}}}, {R, {{1.25, 0.5}, {1.25, 0.25}}}}},
        {"through both surfaces, the second part walked backward",
         0,
         {{-0.5, 0.3}, {0.5, 0.35}, {1.5, 0.4}, {2.5, 0.45}},
         {{L, {{0, 0.325}, {0.5, 0.35}, {1, 0.375}}},
          {R, {{2, 0.425}, {1.5, 0.4}, {1, 0.375}}}}},
        {"two crossings of one border edge told apart",
         0,
         {{-0.5, 0.2}, {0.5, 0.3}, {-0.5, 0.4}},
         {{L, {{0, 0.25}, {0.5, 0.3}, {0, 0.35}}}}},
        {"a vertex on the border, the curve heading out from there",
         0,
         {{0.5, 0.5}, {0.5, 0}, {0.5, -0.5}},
         {{L, {{0.5, 0}, {0.5, 0.5}}}}},
        {"ending on the border", 0, {{0.5, 0.1}, {0.5, 0}}, {{L, {{0.5, 0}, {0.5, 0.1}}}}},
        {"starting on the border, heading in",
         0,
         {{0.5, 0}, {0.5, 0.1}, {0.7, 0.2}},
         {{L, {{0.5, 0}, {0.5, 0.1}, {0.7, 0.2}}}}},
        {"starting at a corner of the surface, heading in",
         0,
         {{0, 0}, {0.3, 0.2}},
         {{L, {{0, 0}, {0.3, 0.2}}}}},
        {"ending on the border of two overlapping images",
         -0.5,
         {{0.7, 0.2}, {0.7, 0}},
         {{L, {{0.7, 0}, {0.7, 0.2}}}, {R, {{0.7, 0}, {0.7, 0.2}}}}},
        {"touching the border from inside",
         0,
         {{0.3, 0.3}, {0.5, 0}, {0.7, 0.3}},
         {{L, {{0.5, 0}, {0.3, 0.3}}}, {L, {{0.5, 0}, {0.7, 0.3}}}}},
        {"touching the border from outside", 0, {{0.3, -0.3}, {0.5, 0}, {0.7, -0.3}}, {}},
        {"ending on the line between the surfaces",
         0,
         {{0.5, 0.25}, {1, 0.25}},
         {{L, {{1, 0.25}, {0.5, 0.25}}}}},
        {"through a line vertex into the corner above the fault",
         0,
         {{-0.5, 0.25}, {0.5, 0.375}, {1.5, 0.625}},
         {{L, {{0, 0.3125}, {0.5, 0.375}, {1, 0.5}}}, {R, {{1, 0.5}, {1.5, 0.625}}}}},
        {"running along the line between the surfaces and back",
         0,
         {{0.5, 0.25}, {1, 0.25}, {1, 0.75}, {0.5, 0.75}},
         {{L, {{1, 0.25}, {0.5, 0.25}}}, {L, {{1, 0.75}, {0.5, 0.75}}}}},
        {"ending along the line", 0, {{0.5, 0.25}, {1, 0.25}, {1, 0.75}},
         {{L, {{1, 0.25}, {0.5, 0.25}}}}},
        {"starting along the line", 0, {{1, 0.2}, {1, 0.4}, {0.5, 0.4}},
         {{L, {{1, 0.4}, {0.5, 0.4}}}}},
        {"along the line only, through its vertex", 0, {{1, 0.2}, {1, 0.5}, {1, 0.8}}, {}},
        {"crossing the surface, then along the line",
         0,
         {{-0.5, 0.25}, {1, 0.25}, {1, 0.75}},
         {{L, {{0, 0.25}, {1, 0.25}}}}},
        {"from inside along the fault past its free end",
         0,
         {{1.75, 0.5}, {1.25, 0.5}},
         {{R, {{1.5, 0.5}, {1.75, 0.5}}}}},
        {"from the border across the surface onto the fault at its free end",
         0,
         {{2.5, 0.5}, {1.25, 0.5}},
         {{R, {{2, 0.5}, {1.5, 0.5}}}}},
        {"two crossings closer than the tolerance: the one of the walked edge",
         0,
         {{-0.5, 0.2}, {0.5, 0.2000001}, {-0.5, 0.2000002}},
         {{L, {{0, 0.20000005}, {0.5, 0.2000001}, {0, 0.20000015}}}}},
    };
    // Each case builds its own square and line images, so nothing carries over between cases;
    // SCOPED_TRACE names the failing case.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto square = build_stratigraphic_split_square(test.right_shift);
        const auto lines = surface_line_images(*square.model);
        const auto curve = polyline(test.curve);
        expect_parts(square, compute_curve_parts(*square.model, lines, *curve),
                     test.parts);
    }
}

// The curve (0.5, 0.25)-(1.5, 0.25) crosses the middle line once, at (1, 0.25); that crossing is
// reported once per surface's image of the line, and the part on each side starts from it.
TEST(StratigraphicCurvePartitioner, PartsMeetingAtACrossingShareItsPointAndRecord) {
    const auto square = build_stratigraphic_split_square(0);
    const auto lines = surface_line_images(*square.model);
    const auto curve = polyline({{0.5, 0.25}, {1.5, 0.25}});
    // With one curve edge and only the middle line crossed, exactly the two images of that line
    // contribute, ordered left then right by line image.
    const auto intersections = compute_border_intersections(lines, *curve);
    // The middle line seen from each side, each crossing on the polygon edge
    // of its own surface, strictly inside the line edge.
    ASSERT_EQ(intersections.size(), 2u);
    EXPECT_EQ(intersections[0].point.surface->id(), square.ids.left);
    // The polygon edge ids reflect the fixture's mesh numbering; what matters is that each
    // crossing records an edge of its own surface's mesh.
    EXPECT_EQ(intersections[0].point.polygon_edge, (PolygonEdge{0, 1}));
    EXPECT_EQ(intersections[1].point.surface->id(), square.ids.right);
    EXPECT_EQ(intersections[1].point.polygon_edge, (PolygonEdge{4, 0}));
    for (const auto& intersection : intersections) {
        EXPECT_EQ(intersection.curve_edge, 0u);
        // y = 0.25 lies strictly inside each middle-line edge, so no mesh vertex is recorded.
        EXPECT_EQ(intersection.point.vertex, NO_ID);
    }
    const auto parts = compute_curve_parts(*square.model, lines, *curve);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].front().point, parts[1].front().point);
}

// Second edge (0.5, 0.375)-(1.5, 0.625) reaches x = 1 halfway, at y = 0.5, exactly on the middle
// line's vertex.
TEST(StratigraphicCurvePartitioner, MatchesACrossingAtALineVertexByTheVertex) {
    const auto square = build_stratigraphic_split_square(0);
    const auto lines = surface_line_images(*square.model);
    // The second edge passes exactly through the middle line's vertex
    // (1, 0.5), vertex 2 of the left mesh.
    const auto curve = polyline({{-0.5, 0.25}, {0.5, 0.375}, {1.5, 0.625}});
    const auto intersections = compute_border_intersections(lines, *curve);
    // Counts crossings on the left image that carry a vertex; both line edges sharing that vertex
    // report one.
    index_t at_vertex = 0;
    for (const auto& intersection : intersections) {
        if (intersection.point.surface->id() == square.ids.left &&
            intersection.point.vertex != NO_ID) {
            EXPECT_EQ(intersection.point.vertex, 2u);
            EXPECT_EQ(intersection.point.point, point2(1, 0.5));
            ++at_vertex;
        }
    }
    // Both middle-line edges at the vertex report the crossing.
    EXPECT_EQ(at_vertex, 2u);
    // The first part starts where edge (-0.5, 0.25)-(0.5, 0.375) meets x = 0 halfway, at y =
    // 0.3125, and ends on the vertex crossing.
    const auto parts = compute_curve_parts(*square.model, lines, *curve);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].front().surface->id(), square.ids.left);
    EXPECT_NEAR(parts[0].front().point.value(1), 0.3125, 1e-12);
    EXPECT_EQ(parts[0].back().vertex, 2u);
    EXPECT_EQ(parts[0].back().point, point2(1, 0.5));
}

TEST(StratigraphicCurvePartitioner, ReportsLineImagesItCannotUse) {
    const auto square = build_stratigraphic_split_square(0);
    auto lines = surface_line_images(*square.model);
    const auto curve = polyline({{-0.5, 0.3}, {0.5, 0.35}, {1.5, 0.4}, {2.5, 0.45}});

    // Without the images of the middle line, the walk from the left border
    // meets the middle line on the mesh border and finds no crossing there.
    std::vector<SurfaceStratigraphicLine> without_middle;
    // Drops every image whose bounding box is exactly x = 1, that is, both images of the middle
    // line, and clones the rest.
    for (auto& line : lines) {
        if (line.curve->bounding_box().min().value(0) != 1 ||
            line.curve->bounding_box().max().value(0) != 1) {
            without_middle.push_back({line.curve->clone(), line.surface});
        }
    }
    // The walk across the left surface reaches its middle border with no matching crossing, and
    // the partitioner throws instead of returning parts.
    try {
        compute_curve_parts(*square.model, without_middle, *curve);
        FAIL() << "a part ended on no known crossing";
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(error.what(),
                     "[cut_curve_by_model_boundaries] Couldn't find a corresponding "
                     "intersection point");
    }

    // Removing the polygon-edge attribute from the first image makes compute_border_intersections
    // fail when looking the attribute up, before any walk.
    lines[0].curve->edge_attribute_manager().delete_attribute(
        StratigraphicSection::stratigraphic_line_polygon_edge_attribute_name);
    try {
        compute_curve_parts(*square.model, lines, *curve);
        FAIL() << "a line image without polygon edges was used";
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(error.what(),
                     "[AttributeManager::find_attribute] You have to create an attribute "
                     "before using it. See find_or_create_attribute method and derived "
                     "classes of ReadOnlyAttribute.");
    }
}

}  // namespace
}  // namespace detail
}  // namespace lithra
