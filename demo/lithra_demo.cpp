// lithra_demo: shows what the libraries can do, writing files a person can
// open into the folder given as argument (default "out"): VTK files for a
// mesh viewer and PNG pictures.
//
//   build/demo/lithra_demo out
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include "demo/picture.h"
#include "demo/section_picture.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "platform/basic/logger.h"
#include "platform/geometry/nn_search.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/grid_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/rasterize.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"
#include "platform/mesh/vtk_file.h"
#include "tests/scenarios/claudius.h"
#include "tests/scenarios/faulted_section_impliciter.h"

namespace lithra {
namespace {

void report(const std::vector<std::string>& files, const std::string& what) {
    for (const auto& file : files)
        std::cout << "  " << file << "  " << what << '\n';
}

// The faulted section: two faults (one ending inside the section) offset
// four folded horizons; the implicit field jumps across both.
void implicit_cross_section(const std::string& out) {
    std::cout << "Implicit cross-section across faults\n";
    const scenarios::FaultedSection scenario;
    auto prepared = scenarios::prepare_faulted_section_impliciter(scenario, 20);
    const auto result = prepared.impliciter.build();
    int surface_index = 0;
    for (const auto& surface : result.surfaces()) {
        report(save_vtk(surface.mesh(), out + "/implicit_section_surface_" +
                                            std::to_string(surface_index++)),
               "surface mesh with the implicit field \"" +
                   std::string(ImplicitCrossSection::implicit_attribute_name) + "\"");
    }
    std::vector<double> isovalues;
    std::vector<Point<2>> points;
    for (int k = 0; k < scenario.nb_horizons; ++k) {
        isovalues.push_back(scenario.isovalue(k));
        for (const auto& side : scenario.data_points) {
            points.insert(points.end(), side[k].begin(), side[k].end());
        }
    }
    report(
        demo::save_section_pictures(result, isovalues, scenario.faults(), points,
                                    out + "/implicit_section"),
        "picture: field colours, horizon iso-lines (white), faults (red), data points");
}

// A fault trace across a 2000 m x 1000 m section, rasterised exactly on a
// 50 m grid: the cells it touches are the ones a cut grid would split.
void rasterized_fault(const std::string& out) {
    std::cout << "Exact conservative rasterisation of a fault trace\n";
    LightRegularGrid<2> grid{Point<2>{{0, 0}}, {40, 20}, {50.0, 50.0}};
    auto curve = EdgedCurve<2>::create();
    {
        auto builder = EdgedCurveBuilder<2>::create(*curve);
        // The trace passes exactly through grid vertices and along a grid line.
        const Point<2> trace[] = {Point<2>{{700, 0}}, Point<2>{{850, 300}},
                                  Point<2>{{900, 500}}, Point<2>{{1100, 500}},
                                  Point<2>{{1237.5, 1000}}};
        for (const auto& point : trace)
            builder->create_point(point);
        for (index_t e = 0; e + 1 < 5; ++e)
            builder->create_edge(e, e + 1);
    }
    auto touched =
        grid.cell_attribute_manager()
            .find_or_create_attribute<VariableAttribute, index_t>("touched_by_fault", 0u);
    for (index_t e = 0; e < curve->nb_edges(); ++e) {
        for (const auto& cell :
             conservative_rasterize_segment<2>(grid, curve->segment(e))) {
            touched->set_value(grid.cell_index(cell), 1u);
        }
    }
    report(save_vtk(grid, out + "/fault_cells"), "grid with the touched cells");
    report(save_vtk(*curve, out + "/fault_trace"), "the fault trace");

    const double scale = 0.5;  // pixels per metre
    demo::Picture picture(1000, 500, {190, 195, 200});
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto cell = grid.cell_indices(c);
        const auto low = grid.grid_point(cell);
        const int x0 = int(low.value(0) * scale),
                  y0 = 499 - int((low.value(1) + 50) * scale);
        picture.fill_rectangle(
            x0, y0 + 1, x0 + 24, y0 + 25,
            touched->value(c) ? demo::Color{250, 200, 90} : demo::Color{235, 240, 245});
    }
    for (index_t e = 0; e < curve->nb_edges(); ++e) {
        const auto segment = curve->segment(e);
        picture.draw_line(segment.vertex(0).value(0) * scale,
                          499 - segment.vertex(0).value(1) * scale,
                          segment.vertex(1).value(0) * scale,
                          499 - segment.vertex(1).value(1) * scale, {180, 30, 30}, 3);
    }
    picture.save_png(out + "/fault_cells.png");
    report({out + "/fault_cells.png"}, "picture: touched cells in orange");
}

// The real horizon picks: a point set, a map picture, one horizon as a
// triangulated surface (native file, read back) and the survey box as
// tetrahedra carrying their depth.
void claudius(const std::string& out) {
    std::cout << "Real data: four interpreted horizons\n";
    scenarios::ClaudiusData data;
    try {
        data = scenarios::load_claudius();
    } catch (const QuarzelException& error) {
        std::cout << "  skipped: " << error.what()
                  << " (set LITHRA_DATA_DIR to the folder holding claudius/)\n";
        return;
    }
    auto picks = PointSet<3>::create();
    {
        auto builder = PointSetBuilder<3>::create(*picks);
        auto value =
            picks->vertex_attribute_manager()
                .find_or_create_attribute<VariableAttribute, double>("horizon_value", 0);
        for (const auto& pick : data.points) {
            value->set_value(builder->create_point(pick.position), pick.value);
        }
    }
    report(save_vtk(*picks, out + "/claudius_picks"), "picks with their horizon value");

    const auto& box = data.box;
    double shallowest = -1e300, deepest = 1e300;
    for (const auto& pick : data.points) {
        if (pick.value != 0)
            continue;
        shallowest = std::max(shallowest, pick.position.value(2));
        deepest = std::min(deepest, pick.position.value(2));
    }
    demo::Picture map(740, 1080);
    const double scale = 740 / (box.max().value(0) - box.min().value(0));
    for (const auto& pick : data.points) {
        if (pick.value != 0)
            continue;
        const double t = (pick.position.value(2) - deepest) / (shallowest - deepest);
        map.draw_disk((pick.position.value(0) - box.min().value(0)) * scale,
                      1079 - (pick.position.value(1) - box.min().value(1)) * scale, 2.5,
                      demo::color_map(t));
    }
    map.save_png(out + "/claudius_top_horizon_map.png");
    report({out + "/claudius_top_horizon_map.png"},
           "picture: top horizon picks, deep (blue) to shallow (yellow)");

    // The top horizon as a surface: a 2D grid over the picks' extent, each
    // vertex lifted to the depth of its nearest pick.
    std::vector<Point<3>> top_picks;
    BoundingBox<2> extent;
    for (const auto& pick : data.points) {
        if (pick.value != 0)
            continue;
        top_picks.push_back(pick.position);
        extent.add_point(Point<2>{{pick.position.value(0), pick.position.value(1)}});
    }
    std::vector<Point<2>> map_positions;
    for (const auto& point : top_picks) {
        map_positions.push_back(Point<2>{{point.value(0), point.value(1)}});
    }
    const NNSearch<2> nearest(map_positions);
    const auto flat = convert_grid_into_triangulated_surface(
        build_grid_from_bbox_target_length_and_maximum_cell_number<2>(extent, 50.0,
                                                                      100000));
    auto horizon = TriangulatedSurface<3>::create();
    {
        auto builder = TriangulatedSurfaceBuilder<3>::create(*horizon);
        for (index_t v = 0; v < flat->nb_vertices(); ++v) {
            const auto& xy = flat->point(v);
            const double z = top_picks[nearest.closest_neighbor(xy)].value(2);
            builder->create_point(Point<3>{{xy.value(0), xy.value(1), z}});
        }
        for (index_t t = 0; t < flat->nb_polygons(); ++t) {
            builder->create_triangle({flat->polygon_vertex({t, 0}),
                                      flat->polygon_vertex({t, 1}),
                                      flat->polygon_vertex({t, 2})});
        }
        builder->compute_polygon_adjacencies();
    }
    const auto saved =
        save_triangulated_surface(*horizon, out + "/claudius_top_horizon.qz_tsf3d");
    const auto reloaded = load_triangulated_surface<3>(saved.front());
    report(saved, "native surface file (" + std::to_string(reloaded->nb_polygons()) +
                      " triangles, read back)");
    report(save_vtk(*reloaded, out + "/claudius_top_horizon"), "the top horizon surface");

    auto box_grid = build_grid_from_bbox_target_length_and_maximum_cell_number<3>(
        box, 150.0, 10000000);
    auto depth = box_grid.grid_vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, double>("depth", 0.0);
    for (index_t v = 0; v < box_grid.nb_grid_vertices(); ++v) {
        depth->set_value(v, -box_grid.point(v).value(2));
    }
    const auto solid = convert_grid_into_tetrahedral_solid(box_grid);
    report(save_vtk(*solid, out + "/claudius_box"),
           "survey box, " + std::to_string(solid->nb_polyhedra()) +
               " tetrahedra with depth");
}

}  // namespace
}  // namespace lithra

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "out";
    try {
        std::filesystem::create_directories(out);
        lithra::ImplicitImplicitationLibrary::initialize();
        lithra::implicit_cross_section(out);
        lithra::rasterized_fault(out);
        lithra::claudius(out);
    } catch (const std::exception& error) {
        std::cerr << "lithra_demo failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
