#include "platform/explicit/section_explicit_modeler.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/edged_curve_builder.h"

namespace lithra {
namespace {

BoundingBox<2> box(double width, double height) {
    BoundingBox<2> result;
    result.add_point(Point<2>{{0, 0}});
    result.add_point(Point<2>{{width, height}});
    return result;
}

std::unique_ptr<EdgedCurve<2>> polyline(const std::vector<Point<2>>& points) {
    return create_polyline(points);
}

// expect_valid_section: what every built section must satisfy whatever the
// curves: counter-clockwise triangles tiling the box, line meshes joining
// their corners, no edge longer than the target length, and every line vertex present in
// the meshes of the surfaces the line bounds or lies in (the meshes conform to the
// lines).
void expect_valid_section(const Section& section, const BoundingBox<2>& domain,
                          double max_edge_length) {
    double area = 0;
    for (const auto& surface : section.surfaces()) {
        const auto& mesh = surface.mesh();
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            EXPECT_GT(mesh.polygon_area(t), 0) << "triangle " << t;
            for (local_index_t k = 0; k < 3; ++k) {
                const auto ends = mesh.polygon_edge_vertices({t, k});
                EXPECT_LE(Vector<2>(mesh.point(ends[0]), mesh.point(ends[1])).length(),
                          max_edge_length);
            }
            area += mesh.polygon_area(t);
        }
    }
    const auto diagonal = domain.diagonal();
    EXPECT_NEAR(area, diagonal.value(0) * diagonal.value(1), 1e-9 * area);

    for (const auto& line : section.lines()) {
        const auto& mesh = line.mesh();
        ASSERT_GE(mesh.nb_vertices(), 2);
        const bool closed = mesh.nb_edges() == mesh.nb_vertices();
        std::vector<Point<2>> ends;
        for (const auto& corner : section.boundaries(line)) {
            ends.push_back(corner.mesh().point(0));
        }
        ASSERT_EQ(ends.size(), closed ? 1 : 2);
        EXPECT_EQ(mesh.point(0), ends.front());
        if (closed) {
            EXPECT_EQ(mesh.edge_vertices(mesh.nb_edges() - 1)[1], 0);
        } else {
            EXPECT_EQ(mesh.nb_edges() + 1, mesh.nb_vertices());
            EXPECT_EQ(mesh.point(mesh.nb_vertices() - 1), ends.back());
        }

        std::vector<const Surface<2>*> around;
        for (const auto& surface : section.incidences(line))
            around.push_back(&surface);
        for (const auto& surface : section.embedding_surfaces(line))
            around.push_back(&surface);
        EXPECT_FALSE(around.empty());
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            const index_t unique = section.unique_vertex({line.id(), v});
            ASSERT_NE(unique, NO_ID);
            for (const auto* surface : around) {
                EXPECT_FALSE(
                    section.component_mesh_vertices(unique, surface->id()).empty());
            }
        }
    }
}

struct ModelCase {
    const char* name;
    std::vector<std::vector<Point<2>>> curves;
    index_t nb_corners;
    index_t nb_lines;
    index_t nb_surfaces;
    // Per curve, the number of lines made from it.
    std::vector<std::size_t> nb_curve_lines;
    // Lines along the box sides.
    std::size_t nb_box_lines;
};

TEST(SectionExplicitModeler, ComponentsRelationsAndMapping) {
    const std::vector<ModelCase> cases{
        {"box alone", {}, 4, 4, 1, {}, 4},
        {"bent curve across",
         {{Point<2>{{-1, 4}}, Point<2>{{5, 6}}, Point<2>{{11, 5}}}},
         6,
         7,
         2,
         {1},
         6},
        {"two crossing curves",
         {{Point<2>{{-1, 5}}, Point<2>{{11, 5}}}, {Point<2>{{5, -1}}, Point<2>{{5, 11}}}},
         9,
         12,
         4,
         {2, 2},
         8},
        {"curve ending on another",
         {{Point<2>{{-1, 5}}, Point<2>{{11, 5}}}, {Point<2>{{5, 5}}, Point<2>{{5, 11}}}},
         8,
         10,
         3,
         {2, 1},
         7},
        {"curve ending inside", {{Point<2>{{0, 5}}, Point<2>{{5, 5}}}}, 6, 6, 1, {1}, 5},
        {"curve outside", {{Point<2>{{-5, -5}}, Point<2>{{-1, 20}}}}, 4, 4, 1, {0}, 4},
        {"zero-length edge",
         {{Point<2>{{2, 2}}, Point<2>{{2, 2}}, Point<2>{{8, 8}}}},
         6,
         5,
         1,
         {1},
         4},
        {"overlapping collinear curves",
         {{Point<2>{{-1, 5}}, Point<2>{{6, 5}}}, {Point<2>{{4, 5}}, Point<2>{{11, 5}}}},
         8,
         9,
         2,
         {2, 2},
         6},
        {"curve along a side", {{Point<2>{{2, 0}}, Point<2>{{8, 0}}}}, 6, 6, 1, {1}, 6},
        {"curve through a box corner",
         {{Point<2>{{-1, -1}}, Point<2>{{5, 5}}}},
         5,
         5,
         1,
         {1},
         4},
        {"closed curve inside",
         {{Point<2>{{3, 3}}, Point<2>{{7, 3}}, Point<2>{{7, 7}}, Point<2>{{3, 7}},
           Point<2>{{3, 3}}}},
         5,
         5,
         2,
         {1},
         4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SectionExplicitModeler modeler{box(10, 10)};
        std::vector<std::unique_ptr<EdgedCurve<2>>> curves;
        for (const auto& points : test.curves) {
            curves.push_back(polyline(points));
            modeler.select_curve_to_insert(*curves.back());
        }
        const auto result = modeler.insert_and_build();
        const Section& section = result.section;
        EXPECT_EQ(section.nb_corners(), test.nb_corners);
        EXPECT_EQ(section.nb_lines(), test.nb_lines);
        EXPECT_EQ(section.nb_surfaces(), test.nb_surfaces);
        expect_valid_section(section, box(10, 10), modeler.target_edge_length());

        const auto& mapping = result.mapping.mapping(Line<2>::component_type_static());
        for (index_t c = 0; c < curves.size(); ++c) {
            const auto id = curves[c]->id();
            EXPECT_EQ(mapping.has_mapping_input(id) ? mapping.in2out(id).size() : 0,
                      test.nb_curve_lines[c])
                << "curve " << c;
        }
        EXPECT_EQ(mapping.in2out(modeler.box_outline_id()).size(), test.nb_box_lines);
    }
}

TEST(SectionExplicitModeler, LineBetweenTwoSurfacesBoundsBoth) {
    SectionExplicitModeler modeler{box(10, 10)};
    const auto curve = polyline({Point<2>{{-1, 4}}, Point<2>{{11, 6}}});
    modeler.select_curve_to_insert(*curve);
    const auto result = modeler.insert_and_build();
    const auto& line_id = result.mapping.mapping(Line<2>::component_type_static())
                              .in2out(curve->id())
                              .front();
    const Section& section = result.section;
    const auto& line = section.line(line_id);
    index_t nb_surfaces = 0;
    for (const auto& surface : section.incidences(line)) {
        EXPECT_TRUE(section.is_boundary(line, surface));
        ++nb_surfaces;
    }
    EXPECT_EQ(nb_surfaces, 2);
    for (const auto& corner : section.boundaries(line)) {
        EXPECT_TRUE(corner.mesh().point(0).value(0) == 0 ||
                    corner.mesh().point(0).value(0) == 10);
    }
    // The line is refined like the surface edges along it: shorter than the
    // target edge length, on both sides.
    EXPECT_GT(line.mesh().nb_vertices(),
              static_cast<index_t>(10.0 / modeler.target_edge_length()));
}

// A fault ending inside the box: the surface mesh is split along it, one
// copy per side at each inner vertex and at the end on the box side, one
// vertex at the free end, and no adjacency across it.
TEST(SectionExplicitModeler, InternalLineSplitsSurfaceMeshExceptAtFreeEnd) {
    SectionExplicitModeler modeler{box(10, 10)};
    modeler.set_target_edge_length(1.0);
    const auto fault = polyline({Point<2>{{0, 5}}, Point<2>{{3, 4}}, Point<2>{{6, 5.5}}});
    modeler.select_curve_to_insert(*fault);
    const auto result = modeler.insert_and_build();
    const Section& section = result.section;
    expect_valid_section(section, box(10, 10), 1.0);
    ASSERT_EQ(section.nb_surfaces(), 1);
    const auto& surface = *section.surfaces().begin();
    const auto& mesh = surface.mesh();
    const auto& line =
        section.line(result.mapping.mapping(Line<2>::component_type_static())
                         .in2out(fault->id())
                         .front());
    EXPECT_TRUE(section.is_internal(line, surface));
    index_t nb_internal_corners = 0;
    for (const auto& corner : section.internal_corners(surface)) {
        EXPECT_EQ(corner.mesh().point(0), (Point<2>{{6, 5.5}}));
        ++nb_internal_corners;
    }
    EXPECT_EQ(nb_internal_corners, 1);

    const auto& curve = line.mesh();
    const index_t free_end =
        curve.point(0) == Point<2>{{6, 5.5}} ? 0 : curve.nb_vertices() - 1;
    std::vector<std::vector<index_t>> copies;
    for (index_t v = 0; v < curve.nb_vertices(); ++v) {
        copies.push_back(section.component_mesh_vertices(
            section.unique_vertex({line.id(), v}), surface.id()));
        EXPECT_EQ(copies.back().size(), v == free_end ? 1 : 2) << "line vertex " << v;
    }
    // Each line edge is a border edge of the surface mesh on each side: two
    // triangles with that edge, with opposite orientations, not adjacent.
    for (index_t e = 0; e < curve.nb_edges(); ++e) {
        const auto& ends = curve.edge_vertices(e);
        index_t nb_forward = 0, nb_backward = 0;
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            for (local_index_t k = 0; k < 3; ++k) {
                const auto edge = mesh.polygon_edge_vertices({t, k});
                const auto on = [&](index_t mesh_vertex, index_t line_vertex) {
                    const auto& c = copies[line_vertex];
                    return std::find(c.begin(), c.end(), mesh_vertex) != c.end();
                };
                const bool forward = on(edge[0], ends[0]) && on(edge[1], ends[1]);
                const bool backward = on(edge[0], ends[1]) && on(edge[1], ends[0]);
                if (!forward && !backward)
                    continue;
                EXPECT_TRUE(mesh.is_edge_on_border({t, k}));
                nb_forward += forward;
                nb_backward += backward;
            }
        }
        EXPECT_EQ(nb_forward, 1) << "line edge " << e;
        EXPECT_EQ(nb_backward, 1) << "line edge " << e;
    }
}

TEST(SectionExplicitModeler, BuildingTwiceGivesTheSameModel) {
    SectionExplicitModeler modeler{box(10, 10)};
    {
        const auto curve = polyline({Point<2>{{-1, 5}}, Point<2>{{11, 5}}});
        modeler.select_curve_to_insert(*curve);
    }  // the modeler keeps its own copy
    const auto first = modeler.insert_and_build();
    const auto second = modeler.insert_and_build();
    EXPECT_EQ(first.section.nb_surfaces(), 2);
    EXPECT_EQ(second.section.nb_surfaces(), 2);
    EXPECT_EQ(first.section.nb_unique_vertices(), second.section.nb_unique_vertices());
}

TEST(SectionExplicitModeler, RefusesWhatCannotBeModelled) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(SectionExplicitModeler{BoundingBox<2>{}}, QuarzelException);
    EXPECT_THROW(SectionExplicitModeler{box(10, 0)}, QuarzelException);
    EXPECT_THROW(SectionExplicitModeler{box(inf, 1)}, QuarzelException);

    SectionExplicitModeler modeler{box(10, 10)};
    EXPECT_THROW(
        modeler.select_curve_to_insert(*polyline({Point<2>{{1, 1}}, Point<2>{{nan, 2}}})),
        QuarzelException);
    EXPECT_THROW(modeler.select_curve_to_insert(
                     *polyline({Point<2>{{1, 1}}, Point<2>{{2, -inf}}})),
                 QuarzelException);
    EXPECT_THROW(modeler.set_target_edge_length(0), QuarzelException);
    EXPECT_THROW(modeler.set_target_edge_length(nan), QuarzelException);
    EXPECT_THROW(modeler.set_target_edge_length(1e-4), QuarzelException);
    // Nothing of the refused calls was kept.
    EXPECT_EQ(modeler.insert_and_build().section.nb_surfaces(), 1);

    // A bend of a curve a hair's breadth from another curve, closer than
    // any mesh in doubles can resolve: refused rather than meshed.
    SectionExplicitModeler faulted{box(10, 10)};
    faulted.select_curve_to_insert(*polyline({Point<2>{{0, 0}}, Point<2>{{5, 10}}}));
    const auto bend = polyline({Point<2>{{1, 4}}, Point<2>{{std::nextafter(2.5, 0.0), 5}},
                                Point<2>{{1, 6}}});
    faulted.select_curve_to_insert(*bend);
    try {
        faulted.insert_and_build();
        ADD_FAILURE() << "the bend was meshed";
    } catch (const QuarzelException& error) {
        EXPECT_NE(std::string{error.what()}.find("too close"), std::string::npos);
    }
}

// A faulted cross-section, 2000 m x 1000 m: four horizons offset by a fault
// crossing the section, the two lower ones also by a fault that ends inside
// the layer above them. Fault points are chosen exactly on the faults.
TEST(SectionExplicitModeler, FaultedCrossSection) {
    // Fault 1 runs from (700, 0) to (900, 1000), fault 2 from (1600, 0) up
    // to its tip at (1500, 500).
    const auto on_fault1 = [](double y) { return Point<2>{{700 + y / 5, y}}; };
    const auto on_fault2 = [](double y) { return Point<2>{{1600 - y / 5, y}}; };
    const auto wiggle = [](double x) { return 15 * std::sin(x / 170); };
    std::vector<std::unique_ptr<EdgedCurve<2>>> horizons;
    for (int h = 0; h < 4; ++h) {
        const double left = 200 + 200 * h;
        const double right = left - 50;
        horizons.push_back(polyline(
            {Point<2>{{0, left + wiggle(0)}}, Point<2>{{300, left + wiggle(300)}},
             Point<2>{{550, left + wiggle(550)}}, on_fault1(left + 10)}));
        std::vector<Point<2>> east{on_fault1(right + 10),
                                   Point<2>{{1100, right + wiggle(1100)}},
                                   Point<2>{{1350, right + wiggle(1350)}}};
        if (h < 2) {
            east.push_back(on_fault2(right + 5));
            horizons.push_back(polyline(east));
            east = {on_fault2(right - 25)};
        }
        east.push_back(Point<2>{{1800, right - 30 * (h < 2) + wiggle(1800)}});
        east.push_back(Point<2>{{2000, right - 30 * (h < 2) + wiggle(2000)}});
        horizons.push_back(polyline(east));
    }
    const auto fault1 = polyline({on_fault1(0), on_fault1(1000)});
    const auto fault2 = polyline({on_fault2(0), on_fault2(500)});

    SectionExplicitModeler modeler{box(2000, 1000)};
    for (const auto& horizon : horizons)
        modeler.select_curve_to_insert(*horizon);
    modeler.select_curve_to_insert(*fault1);
    modeler.select_curve_to_insert(*fault2);
    const auto result = modeler.insert_and_build();
    const Section& section = result.section;
    expect_valid_section(section, box(2000, 1000), modeler.target_edge_length());

    // Five layers west of fault 1, five east of it of which the two lowest
    // are cut by fault 2.
    EXPECT_EQ(section.nb_surfaces(), 12);
    const auto& lines = result.mapping.mapping(Line<2>::component_type_static());
    EXPECT_EQ(lines.in2out(fault1->id()).size(), 9);
    // Fault 2 is cut where the two lower horizons end on it, on each side.
    EXPECT_EQ(lines.in2out(fault2->id()).size(), 5);
    index_t nb_internal = 0;
    for (const auto& surface : section.surfaces()) {
        for (const auto& line : section.internal_lines(surface)) {
            EXPECT_EQ(lines.out2in(line.id()).front(), fault2->id());
            ++nb_internal;
        }
    }
    EXPECT_EQ(nb_internal, 1);
}

// Curve pieces mapped from another mesh onto a slanted fault end a rounding
// error away from it, on either side. Each end must become a junction on
// the fault: no sliver piece beyond it, no gap before it.
void expect_ends_on_slanted_fault(const Point<2>& west_end, const Point<2>& east_end,
                                  double edge_length) {
    const auto fault = polyline({Point<2>{{900, 0}}, Point<2>{{1100, 1000}}});
    const auto west = polyline({west_end, Point<2>{{50, west_end.value(1) + 35}}});
    const auto east = polyline({east_end, Point<2>{{1950, east_end.value(1) - 3}}});
    SectionExplicitModeler modeler{box(2000, 1000)};
    modeler.set_target_edge_length(edge_length);
    for (const auto* curve : {fault.get(), west.get(), east.get()})
        modeler.select_curve_to_insert(*curve);
    const auto result = modeler.insert_and_build();
    const Section& section = result.section;
    expect_valid_section(section, box(2000, 1000), edge_length);
    const auto& lines = result.mapping.mapping(Line<2>::component_type_static());
    EXPECT_EQ(lines.in2out(fault->id()).size(), 3);
    for (const auto* curve : {west.get(), east.get()}) {
        ASSERT_EQ(lines.in2out(curve->id()).size(), 1);
        const auto& line = section.line(lines.in2out(curve->id()).front());
        index_t nb_fault_corners = 0;
        for (const auto& corner : section.boundaries(line)) {
            for (const auto& other : section.incidences(corner)) {
                nb_fault_corners += lines.out2in(other.id()).front() == fault->id();
            }
        }
        EXPECT_EQ(nb_fault_corners, 2);
    }
}

TEST(SectionExplicitModeler, CurveEndsWithinRoundingOfSlantedFault) {
    // The ends of a horizon mapped across the fault x = 900 + y / 5, as a
    // section inserter computed them: 1e-14 and 6e-14 off the fault.
    expect_ends_on_slanted_fault(Point<2>{{0x1.f115862401336p+9, 0x1.d6d73d680c01dp+8}},
                                 Point<2>{{0x1.eac8985734bd1p+9, 0x1.97d5f3680f625p+8}},
                                 40);
}

TEST(SectionExplicitModeler, CurveEndsNudgedAcrossSlantedFault) {
    // Ends interpolated along the fault in doubles, then moved by a few units
    // in the last place to either side of it.
    const auto nudged = [](double y, int nb_ulps) {
        double x = 900 + 200 * (y / 1000);
        for (int i = 0; i < std::abs(nb_ulps); ++i)
            x = std::nextafter(x, nb_ulps < 0 ? 0.0 : 2000.0);
        return Point<2>{{x, y}};
    };
    for (const double edge_length : {25.0, 40.0, 100.0}) {
        for (const double level : {137.3, 470.8407807378115, 613.9, 941.7}) {
            for (const int nb_ulps : {-3, 0, 2}) {
                SCOPED_TRACE(::testing::Message() << "edge length " << edge_length
                                                  << ", level " << level << ", "
                                                  << nb_ulps << " ulps");
                expect_ends_on_slanted_fault(nudged(level, nb_ulps),
                                             nudged(level - 61.7, -nb_ulps), edge_length);
            }
        }
    }
}

// An end farther from the fault than the resolution (2^-36 of the box's
// largest coordinate) is a gap the curve really has: it stays, the fault is
// not cut, and the mesh resolves it.
TEST(SectionExplicitModeler, CurveEndBeyondResolutionKeepsItsGap) {
    const double resolution = std::ldexp(2000.0, -36);
    const auto fault = polyline({Point<2>{{900, 0}}, Point<2>{{1100, 1000}}});
    for (const double gap : {1.5 * resolution, 1e4 * resolution}) {
        SCOPED_TRACE(::testing::Message() << "gap " << gap);
        const double y = 470.8407807378115;
        const auto west = polyline({Point<2>{{900 + y / 5 - gap, y}}, Point<2>{{50, y}}});
        SectionExplicitModeler modeler{box(2000, 1000)};
        modeler.set_target_edge_length(40);
        modeler.select_curve_to_insert(*fault);
        modeler.select_curve_to_insert(*west);
        const auto result = modeler.insert_and_build();
        expect_valid_section(result.section, box(2000, 1000), 40);
        EXPECT_EQ(
            result.mapping.mapping(Line<2>::component_type_static()).in2out(fault->id()).size(),
            1);
    }
}

}  // namespace
}  // namespace lithra
