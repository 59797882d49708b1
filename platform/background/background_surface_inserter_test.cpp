/*
 * Tests BackgroundSurfaceInserter on a unit-square cell of two triangles whose corners and sides
 * carry macro records, on an L-shaped surface, and on a clone. Each case inserts curves into a
 * fresh cell. check_cell then verifies what any insertion must keep, and check_curve verifies that
 * each curve edge's pieces cover exactly its part inside the square. The expected counts of
 * vertices and of groups (regions bounded by recorded edges, as counted by nb_groups) fix how many
 * vertices each insertion may make.
 */
#include "platform/background/background_surface_inserter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/background/background_surface_builder.h"
#include "platform/basic/attribute.h"
#include "platform/geometry/distance.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// Side s joins corners SIDE_CORNERS[s][0] and [1]; Cell dereferences edge_from_vertices unchecked,
// so each pair must already be an edge of the converted grid.
constexpr std::array<std::array<index_t, 2>, 4> SIDE_CORNERS{
    {{0, 1}, {0, 2}, {2, 3}, {1, 3}}};

// Cell: a unit cell registered the way the cut grid registers its cells:
// corner q is macro vertex (corners, q), side s macro edge (sides, s).
struct Cell {
    // Gives corner q the record (corners, q) and side s the record (sides, s) on the grid edge
    // between its corners. It sets connected_component to 7 on every triangle so check_cell can
    // see whether new triangles received it.
    Cell() {
        LightRegularGrid<2> grid{Point<2>{{0, 0}}, {{1, 1}}, {{1, 1}}};
        auto converted = convert_grid_into_triangulated_surface(grid);
        surface = std::make_unique<detail::BackgroundSurface>(std::move(*converted));
        BackgroundSurfaceBuilder builder{*surface};
        for (index_t q = 0; q < 4; ++q)
            builder.add_macro_vertex_info(corners, q, q);
        for (index_t s = 0; s < 4; ++s) {
            const index_t edge = *surface->edges().edge_from_vertices(SIDE_CORNERS[s]);
            builder.add_macro_edge_info(sides, s, {edge});
        }
        auto components = surface->polygon_attribute_manager()
                              .find_or_create_attribute<VariableAttribute, index_t>(
                                  "connected_component", 0, {true, false});
        for (index_t t = 0; t < surface->nb_polygons(); ++t)
            components->set_value(t, 7);
    }
    uuid corners;
    uuid sides;
    std::unique_ptr<detail::BackgroundSurface> surface;
};

std::unique_ptr<EdgedCurve<2>> make_curve(const std::vector<Point<2>>& points) {
    return create_polyline(points);
}

// clipped_length: length of the part of the segment inside the unit square.
double clipped_length(const Segment<2>& segment) {
    // Clips the parameter range [0, 1] of vertex(0) + t direction to each slab 0 ≤ coordinate ≤ 1.
    // For (-0.5, 0.25)-(1.5, 0.75), axis 0 gives [0.25, 0.75] and axis 1 gives [-0.5, 1.5], so
    // half the length is inside.
    double low = 0, high = 1;
    const auto a = segment.vertex(0);
    const auto d = segment.direction();
    for (local_index_t axis = 0; axis < 2; ++axis) {
        const double start = a.value(axis), step = d.value(axis);
        // A segment parallel to this axis is wholly in or out of the slab; one lying on a side
        // (start 0 or 1) counts as inside.
        if (step == 0) {
            if (start < 0 || start > 1)
                return 0;
            continue;
        }
        double t0 = (0 - start) / step, t1 = (1 - start) / step;
        if (t0 > t1)
            std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
    }
    // A range shrunk to one parameter, as for a segment touching only a corner, gives 0.
    return high > low ? (high - low) * segment.length() : 0;
}

double edge_length(const detail::BackgroundSurface& surface, index_t edge) {
    const auto& ends = surface.edges().edge_vertices(edge);
    return point_point_distance(surface.point(ends[0]), surface.point(ends[1]));
}

bool has_record(const MacroEdgeRecords& records, const uuid& id, index_t index) {
    return std::find(records.begin(), records.end(), MeshEdge{id, index}) !=
           records.end();
}

// nb_groups: the triangles linked through edges without macro record, as
// the cut grid groups them.
index_t nb_groups(const detail::BackgroundSurface& surface) {
    // Breadth-first flood fill: each unseen triangle starts a group that spreads only across edges
    // without records, so curve pieces and cell sides bound groups; one curve crossing the cell
    // gives 2 groups.
    std::vector<bool> seen(surface.nb_polygons(), false);
    index_t groups = 0;
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        if (seen[t])
            continue;
        ++groups;
        std::deque<index_t> queue{t};
        seen[t] = true;
        while (!queue.empty()) {
            const index_t p = queue.front();
            queue.pop_front();
            for (local_index_t e = 0; e < 3; ++e) {
                const auto next = surface.polygon_adjacent({p, e});
                const index_t edge = surface.polygon_edge({p, e});
                if (next && !seen[*next] && surface.component_edges(edge).empty()) {
                    seen[*next] = true;
                    queue.push_back(*next);
                }
            }
        }
    }
    return groups;
}

// check_cell: what must hold after any insertion into a unit cell.
void check_cell(const Cell& cell, const std::string& name) {
    // Triangles must keep positive area and still tile the unit square, so their areas sum to 1
    // within 1e-14.
    const auto& surface = *cell.surface;
    double area = 0;
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        const double a = surface.polygon_area(t);
        EXPECT_GT(a, 0) << name << ": triangle " << t;
        area += a;
        const auto components =
            surface.polygon_attribute_manager().find_attribute<index_t>(
                "connected_component");
        // New triangles must read 7 too, which holds only if the value passed from replaced
        // triangles instead of the attribute's default 0.
        EXPECT_EQ(components->value(t), 7u) << name << ": attribute of triangle " << t;
        for (local_index_t e = 0; e < 3; ++e) {
            const auto next = surface.polygon_adjacent({t, e});
            if (!next)
                continue;
            // Adjacency must be symmetric: the neighbour across edge e must point back to t.
            const auto back = surface.polygon_adjacent_edge({t, e});
            ASSERT_TRUE(back) << name;
            EXPECT_EQ(surface.polygon_adjacent(*back), t)
                << name << ": adjacency of " << t;
        }
    }
    EXPECT_NEAR(area, 1.0, 1e-14) << name;
    for (index_t q = 0; q < 4; ++q) {
        const auto& records = surface.component_vertices(q);
        EXPECT_NE(std::find(records.begin(), records.end(), MeshVertex{cell.corners, q}),
                  records.end())
            << name << ": corner " << q;
    }
    // Each side is exactly covered by the edges carrying its record.
    for (index_t s = 0; s < 4; ++s) {
        double length = 0;
        const Segment<2> side{surface.point(SIDE_CORNERS[s][0]),
                              surface.point(SIDE_CORNERS[s][1])};
        for (index_t e = 0; e < surface.edges().nb_edges(); ++e) {
            if (!has_record(surface.component_edges(e), cell.sides, s))
                continue;
            length += edge_length(surface, e);
            // Exactly 0.0: pieces of a split side must end on the side itself, not merely near it.
            for (const index_t v : surface.edges().edge_vertices(e)) {
                EXPECT_EQ(std::get<0>(point_segment_distance(surface.point(v), side)),
                          0.0)
                    << name << ": side " << s;
            }
        }
        // With the endpoint test, lengths summing to 1 show the recorded pieces cover the side
        // once.
        EXPECT_NEAR(length, 1.0, 1e-14) << name << ": side " << s;
    }
    // closest_neighbor must return v itself, which needs the vertex search to hold the new
    // vertices and no second vertex to sit at v's point; polygon_around_vertex rules out a vertex
    // left without triangles.
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        EXPECT_EQ(surface.vertex_search().closest_neighbor(surface.point(v)), v) << name;
        EXPECT_TRUE(surface.polygon_around_vertex(v)) << name << ": vertex " << v;
    }
}

// check_curve: the pieces of each inserted edge cover its clipped part, and
// its vertices inside the cell are surface vertices carrying their record.
void check_curve(const Cell& cell, const EdgedCurve<2>& curve, const std::string& name) {
    // For each curve edge, the surface edges carrying (curve id, e) must end within 1e-15 of the
    // segment, be listed among their ends' incident records, and sum to the clipped length, so an
    // edge wholly outside has no pieces.
    const auto& surface = *cell.surface;
    for (index_t e = 0; e < curve.nb_edges(); ++e) {
        const auto segment = curve.segment(e);
        double length = 0;
        for (index_t edge = 0; edge < surface.edges().nb_edges(); ++edge) {
            if (!has_record(surface.component_edges(edge), curve.id(), e))
                continue;
            length += edge_length(surface, edge);
            for (const index_t v : surface.edges().edge_vertices(edge)) {
                EXPECT_LT(std::get<0>(point_segment_distance(surface.point(v), segment)),
                          1e-15)
                    << name << ": curve edge " << e;
                EXPECT_TRUE(
                    has_record(surface.incident_component_edges(v), curve.id(), e))
                    << name;
            }
        }
        EXPECT_NEAR(length, clipped_length(segment), 1e-14)
            << name << ": curve edge " << e;
    }
    for (index_t cv = 0; cv < curve.nb_vertices(); ++cv) {
        // A curve vertex in the closed square, border included, must be exactly one surface vertex
        // at the very same point; one outside must be none.
        const auto& point = curve.point(cv);
        const bool inside = point.value(0) >= 0 && point.value(0) <= 1 &&
                            point.value(1) >= 0 && point.value(1) <= 1;
        index_t found = 0;
        for (index_t v = 0; v < surface.nb_vertices(); ++v) {
            const auto& records = surface.component_vertices(v);
            if (std::find(records.begin(), records.end(), MeshVertex{curve.id(), cv}) !=
                records.end()) {
                ++found;
                EXPECT_EQ(surface.point(v), point) << name << ": curve vertex " << cv;
            }
        }
        EXPECT_EQ(found, inside ? 1u : 0u) << name << ": curve vertex " << cv;
    }
}

// Expected counts after all curves of the case; the cell starts with 4 vertices and 1 group.
struct InsertionCase {
    std::string name;
    std::vector<std::vector<Point<2>>> curves;  // inserted in order, all edges at once
    index_t nb_groups;
    index_t nb_vertices;
};

TEST(BackgroundSurfaceInserter, InsertsCurveEdgesIntoCell) {
    using P = Point<2>;
    // Vertex counts are the 4 corners plus new ones: crossing adds two side crossings (6); bent
    // inside adds those and its inner vertex (7); crossing curves add four side crossings and the
    // centre (9); second curve along the first adds (0, 0.5), (0.2, 0.5), (0.7, 0.5) and (1, 0.5)
    // (8); the inexact side case shares the crossing at x = 0 and adds both ends at x = 1 (7).
    const std::vector<InsertionCase> cases{
        {"crossing", {{P{{-0.5, 0.25}}, P{{1.5, 0.75}}}}, 2, 6},
        {"through a corner", {{P{{-1, -0.5}}, P{{1, 0.5}}}}, 2, 5},
        {"touching a corner only", {{P{{-1, 0.5}}, P{{1, -0.5}}}}, 1, 4},
        {"along a side", {{P{{-0.5, 0}}, P{{0.5, 0}}}}, 1, 5},
        {"ending inside", {{P{{0.5, -0.5}}, P{{0.5, 0.3}}}}, 1, 6},
        {"on the diagonal", {{P{{0, 0}}, P{{1, 1}}}}, 2, 4},
        {"bent inside", {{P{{-0.5, 0.2}}, P{{0.5, 0.5}}, P{{1.5, 0.2}}}}, 2, 7},
        {"crossing curves",
         {{P{{-0.5, 0.5}}, P{{1.5, 0.5}}}, {P{{0.5, -0.5}}, P{{0.5, 1.5}}}},
         4,
         9},
        // The crossing of these two is no double: it must be made once and
        // split both curves.
        {"crossing at an inexact point",
         {{P{{-0.5, 0.1}}, P{{1.5, 0.8}}}, {P{{0.1, -0.5}}, P{{0.8, 1.5}}}},
         4,
         9},
        {"second curve along the first",
         {{P{{-0.5, 0.5}}, P{{0.7, 0.5}}}, {P{{0.2, 0.5}}, P{{1.5, 0.5}}}},
         2,
         8},
        // Both cross side 1 at y = 0.5 + 2^-54, halfway between two doubles:
        // the second meets the first's crossing exactly only if the exact
        // point was kept.
        {"curves meeting at an inexact point of a side",
         {{P{{-1, 0.5}}, P{{1, 0.5 + std::ldexp(1.0, -53)}}},
          {P{{-1, 0.5 + std::ldexp(1.0, -53)}}, P{{1, 0.5}}}},
         3,
         7},
        {"wholly outside", {{P{{2, 2}}, P{{3, 3}}}}, 1, 4},
    };
    // Each curve of a case gets its own inserter and one call with all its edges; checks run after
    // the last curve.
    for (const auto& test : cases) {
        Cell cell;
        std::vector<std::unique_ptr<EdgedCurve<2>>> curves;
        for (const auto& points : test.curves) {
            curves.push_back(make_curve(points));
            std::vector<index_t> edges(curves.back()->nb_edges());
            for (index_t e = 0; e < edges.size(); ++e)
                edges[e] = e;
            BackgroundSurfaceInserter{*cell.surface}.insert_curve_edges(*curves.back(),
                                                                        edges);
        }
        check_cell(cell, test.name);
        for (const auto& curve : curves)
            check_curve(cell, *curve, test.name);
        EXPECT_EQ(nb_groups(*cell.surface), test.nb_groups) << test.name;
        EXPECT_EQ(cell.surface->nb_vertices(), test.nb_vertices) << test.name;
    }
}

// Two separate calls: the second curve crosses a piece made by the first near (0.423, 0.423), and
// exactly one vertex may carry both records.
TEST(BackgroundSurfaceInserter, CrossingOfTwoInsertionsIsOneVertexOnBothCurves) {
    Cell cell;
    auto first = make_curve({Point<2>{{-0.5, 0.1}}, Point<2>{{1.5, 0.8}}});
    auto second = make_curve({Point<2>{{0.1, -0.5}}, Point<2>{{0.8, 1.5}}});
    BackgroundSurfaceInserter{*cell.surface}.insert_curve_edges(*first, {0});
    BackgroundSurfaceInserter{*cell.surface}.insert_curve_edges(*second, {0});
    index_t nb_crossings = 0;
    for (index_t v = 0; v < cell.surface->nb_vertices(); ++v) {
        const auto& records = cell.surface->incident_component_edges(v);
        if (has_record(records, first->id(), 0) && has_record(records, second->id(), 0)) {
            ++nb_crossings;
        }
    }
    EXPECT_EQ(nb_crossings, 1u);
    // A query near the crossing finds it.
    const Point<2> near{{0.41, 0.39}};
    const index_t nearest = cell.surface->vertex_search().closest_neighbor(near);
    EXPECT_TRUE(
        has_record(cell.surface->incident_component_edges(nearest), first->id(), 0));
    EXPECT_TRUE(
        has_record(cell.surface->incident_component_edges(nearest), second->id(), 0));
}

TEST(BackgroundSurfaceInserter, RefusesBadInputWithoutChange) {
    // Edge 0 has a NaN end and edge 1 does not exist; both calls must throw before the surface
    // changes.
    Cell cell;
    auto curve = make_curve({Point<2>{{0.5, 0.5}}, Point<2>{{std::nan(""), 0.5}}});
    EXPECT_THROW(BackgroundSurfaceInserter{*cell.surface}.insert_curve_edges(*curve, {0}),
                 QuarzelException);
    EXPECT_THROW(BackgroundSurfaceInserter{*cell.surface}.insert_curve_edges(*curve, {1}),
                 QuarzelException);
    // The two-triangle cell has 4 vertices and 5 edges (4 sides and the diagonal), so index 4 and
    // edge 9 are out of range.
    BackgroundSurfaceBuilder builder{*cell.surface};
    EXPECT_THROW(builder.add_macro_vertex_info(cell.corners, 0, 4), QuarzelException);
    EXPECT_THROW(builder.add_macro_edge_info(cell.sides, 0, {9}), QuarzelException);
    EXPECT_THROW(cell.surface->component_edges(9), QuarzelException);
    EXPECT_EQ(cell.surface->nb_vertices(), 4u);
    EXPECT_EQ(cell.surface->nb_polygons(), 2u);
}

// The domain is the union of the triangles, not their bounding box: the
// part of an edge in the notch of an L-shaped surface is left out.
TEST(BackgroundSurfaceInserter, ClipsToNonConvexDomain) {
    // A 2 by 2 grid gives 8 triangles; dropping the two of cell (1, 1) leaves an L of area 3.
    LightRegularGrid<2> grid{Point<2>{{0, 0}}, {{2, 2}}, {{1, 1}}};
    auto converted = convert_grid_into_triangulated_surface(grid);
    {
        auto builder = TriangulatedSurfaceBuilder<2>::create(*converted);
        std::vector<bool> notch(8, false);
        notch[6] = notch[7] = true;  // cell (1, 1)
        builder->delete_polygons(notch);
        // The notch's far corner (2, 2) is left without triangles, so it is deleted and
        // adjacencies are recomputed along the new border.
        builder->delete_isolated_vertices();
        builder->compute_polygon_adjacencies();
    }
    detail::BackgroundSurface surface{std::move(*converted)};
    // The curve leaves the domain at (1, 1.35), so only the part from (0.5, 1.5), of length
    // hypot(0.5, 0.15), is inside, though the bounding box holds all of it.
    auto curve = make_curve({Point<2>{{0.5, 1.5}}, Point<2>{{1.5, 1.2}}});
    BackgroundSurfaceInserter{surface}.insert_curve_edges(*curve, {0});
    double area = 0, length = 0;
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        EXPECT_GT(surface.polygon_area(t), 0);
        area += surface.polygon_area(t);
    }
    for (index_t e = 0; e < surface.edges().nb_edges(); ++e) {
        if (has_record(surface.component_edges(e), curve->id(), 0)) {
            length += edge_length(surface, e);
        }
    }
    EXPECT_NEAR(area, 3.0, 1e-14);
    EXPECT_NEAR(length, std::hypot(0.5, 0.15), 1e-14);
    // No other records exist here, so this total counts only curve vertex records.
    index_t nb_curve_vertices = 0;
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        nb_curve_vertices += static_cast<index_t>(surface.component_vertices(v).size());
    }
    EXPECT_EQ(nb_curve_vertices, 1u);  // the end in the notch is left out
}

TEST(BackgroundSurface, CloneKeepsRecordsAndExactPoints) {
    // After the first insertion the cell has 6 vertices and 2 groups. The clone must keep records
    // and exact points, so the second curve meets the first at one vertex on the copy, giving 9
    // and 4, while the original stays at 2 groups.
    Cell cell;
    auto first = make_curve({Point<2>{{-0.5, 0.1}}, Point<2>{{1.5, 0.8}}});
    BackgroundSurfaceInserter{*cell.surface}.insert_curve_edges(*first, {0});
    auto copy = cell.surface->clone();
    auto second = make_curve({Point<2>{{0.1, -0.5}}, Point<2>{{0.8, 1.5}}});
    BackgroundSurfaceInserter{*copy}.insert_curve_edges(*second, {0});
    EXPECT_EQ(copy->nb_vertices(), 9u);
    EXPECT_EQ(nb_groups(*copy), 4u);
    EXPECT_EQ(nb_groups(*cell.surface), 2u);
}

}  // namespace
}  // namespace lithra
