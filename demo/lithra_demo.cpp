// lithra_demo: shows what the libraries can do, writing files a person can
// open into the folder given as argument (default "out"): VTK files for a
// mesh viewer and PNG pictures.
//
//   build/demo/lithra_demo out
#include <algorithm>
#include <array>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include "demo/picture.h"
#include "demo/section_picture.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/structural_model_impliciter.h"
#include "insertion/implicit_insertion_library.h"
#include "insertion/section/detail/stratigraphic_test_sections.h"
#include "insertion/section/stratigraphic_section_inserter.h"
#include "platform/basic/logger.h"
#include "platform/geometry/nn_search.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/grid_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/rasterize.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"
#include "platform/mesh/vtk_file.h"
#include "platform/model/detail/box_brep_fixture.h"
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

// A layered box of two blocks made implicit: three folded horizons sampled in
// both blocks; the lower block has a tetrahedral mesh, the upper one none, so
// the impliciter carves one out of its grid by inserting the block's boundary
// surfaces exactly and painting the volume they enclose.
void implicit_structural_model(const std::string& out) {
    std::cout << "Implicit structural model, block by block\n";
    constexpr double width = 2000, depth = 1000, height = 600;
    StructuralModel model;
    StructuralModelBuilder model_builder{model};
    const auto ids = detail::build_layered_box(model_builder, {{width, depth, height}},
                                               {{40, 20, 6}}, true);
    model_builder.update_block_mesh(ids.upper, TetrahedralSolid<3>::create());
    const auto horizon_elevation = [&](int h, double x, double y) {
        return 150 + 150 * h + 60 * std::sin(2 * 3.14159265358979 * x / 1200) + 0.05 * y;
    };

    StructuralModelImpliciter impliciter{std::move(model)};
    std::vector<uuid> horizons;
    {
        auto stack = impliciter.horizons_stack_builder();
        for (int h = 2; h >= 0; --h)
            horizons.insert(horizons.begin(), stack.add_horizon());
        for (int h = 2; h > 0; --h) {
            const uuid unit = stack.add_stratigraphic_unit();
            stack.set_horizon_under(horizons[h - 1], unit);
            stack.set_horizon_above(horizons[h], unit);
        }
    }
    for (const auto& unit : impliciter.horizons_stack().stratigraphic_units())
        impliciter.set_stratigraphic_unit_thickness(unit, 150);
    const auto& working = impliciter.structural_model();
    for (int h = 0; h < 3; ++h) {
        for (const uuid& block : {ids.lower, ids.upper}) {
            const bool lower = block == ids.lower;
            auto points = PointSet<3>::create();
            auto builder = PointSetBuilder<3>::create(*points);
            for (double x = 0; x <= width; x += 25) {
                for (double y = 0; y <= depth; y += 25) {
                    const double z = horizon_elevation(h, x, y);
                    if (lower ? z <= height / 2 : z > height / 2)
                        builder->create_point(Point<3>{{x, y, z}});
                }
            }
            if (points->nb_vertices() == 0)
                continue;
            impliciter.add_horizon_data_pointset_in_block(
                working.block(block), impliciter.horizons_stack().horizon(horizons[h]),
                *points, 1.0);
        }
    }
    const auto result = impliciter.build();
    for (const uuid& block : {ids.lower, ids.upper}) {
        const auto& mesh = result.block(block).mesh();
        const std::string name = block == ids.lower ? "lower" : "upper";
        report(save_vtk(mesh, out + "/implicit_model_" + name + "_block.vtu"),
               name + " block, " + std::to_string(mesh.nb_polyhedra()) +
                   (block == ids.lower ? " tetrahedra with the implicit field"
                                       : " tetrahedra carved from its grid"));
    }

    // A vertical slice at y = depth / 2, coloured by the field read back
    // through the model's exact point location; horizon iso-lines in white.
    const int pixels_x = 1000, pixels_z = 300;
    std::vector<double> values(pixels_x * pixels_z, std::nan(""));
    double low = 1e300, high = -1e300;
    for (int j = 0; j < pixels_z; ++j) {
        for (int i = 0; i < pixels_x; ++i) {
            const Point<3> point{{(i + 0.5) * width / pixels_x, depth / 2,
                                  height - (j + 0.5) * height / pixels_z}};
            const uuid& block = point.value(2) <= height / 2 ? ids.lower : ids.upper;
            if (const auto value = result.implicit_value(result.block(block), point)) {
                values[j * pixels_x + i] = *value;
                low = std::min(low, *value);
                high = std::max(high, *value);
            }
        }
    }
    std::vector<double> isovalues;
    for (const uuid& horizon : horizons) {
        isovalues.push_back(
            *result.horizon_implicit_value(result.horizons_stack().horizon(horizon)));
    }
    demo::Picture picture(pixels_x, pixels_z, {190, 195, 200});
    const auto band = [&](double value) {
        int count = 0;
        for (const double iso : isovalues)
            count += value >= iso;
        return count;
    };
    for (int j = 0; j < pixels_z; ++j) {
        for (int i = 0; i < pixels_x; ++i) {
            const double value = values[j * pixels_x + i];
            if (std::isnan(value))
                continue;
            demo::Color color = demo::color_map((value - low) / (high - low));
            const bool iso_right =
                i + 1 < pixels_x && band(values[j * pixels_x + i + 1]) != band(value);
            const bool iso_below =
                j + 1 < pixels_z && band(values[(j + 1) * pixels_x + i]) != band(value);
            if (iso_right || iso_below)
                color = {255, 255, 255};
            picture.set_pixel(i, j, color);
        }
    }
    picture.draw_line(0, pixels_z / 2.0, pixels_x - 1, pixels_z / 2.0, {200, 30, 30});
    picture.save_png(out + "/implicit_model_slice.png");
    report({out + "/implicit_model_slice.png"},
           "picture: vertical slice, field colours, horizon iso-lines (white), the "
           "surface between the blocks (red)");
}

// A curve drawn in stratigraphic space (along the layers) inserted into a
// faulted 10 x 10 section: it is cut at the fault's two images, each piece
// is mapped back through the triangles holding its points, and the section
// is rebuilt with the new lines, which follow the layers' throw.
void inserted_stratigraphic_curve(const std::string& out) {
    std::cout << "Curve drawn in stratigraphic space inserted into a section\n";
    ImplicitInsertionLibrary::initialize();
    const auto faulted = detail::build_faulted_stratigraphic_section();
    StratigraphicSectionInserter inserter{*faulted.model};
    const std::vector<Point<2>> stratigraphic{
        detail::point2(-1, 4.3), detail::point2(2.3, 4.1), detail::point2(7.7, 4.6),
        detail::point2(11, 4.4)};
    inserter.select_stratigraphic_curve_to_insert(*create_polyline(stratigraphic));
    const auto [section, mapping] = inserter.insert_and_build();

    const auto& old_lines = mapping.mapping(Line<2>::component_type_static());
    absl::flat_hash_set<uuid> kept;
    for (const auto& entry : old_lines.in2out_map()) {
        if (!faulted.model->has_line(entry.first))
            continue;  // a selected curve, not a line of the given section
        for (const auto& id : entry.second)
            kept.insert(id);
    }
    const double scale = 60;  // pixels per unit
    demo::Picture picture(620, 620, {255, 255, 255});
    const auto pixel = [&](const Point<2>& p) {
        return std::array<double, 2>{10 + scale * p.value(0), 610 - scale * p.value(1)};
    };
    int surface_index = 0;
    for (const auto& surface : section.surfaces()) {
        const auto& mesh = surface.mesh();
        const demo::Color fill = demo::color_map(0.15 + 0.7 * surface_index / 3.0);
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            std::array<std::array<double, 2>, 3> corners;
            for (local_index_t k = 0; k < 3; ++k)
                corners[k] = pixel(mesh.point(mesh.polygon_vertex({t, k})));
            picture.fill_triangle(corners, fill);
        }
        report(save_vtk(mesh, out + "/inserted_curve_surface_" +
                                  std::to_string(surface_index++)),
               "a surface of the rebuilt section");
    }
    for (const auto& line : section.lines()) {
        const auto& mesh = line.mesh();
        const bool inserted = !kept.contains(line.id());
        for (index_t e = 0; e < mesh.nb_edges(); ++e) {
            const auto a = pixel(mesh.point(mesh.edge_vertex({e, 0})));
            const auto b = pixel(mesh.point(mesh.edge_vertex({e, 1})));
            picture.draw_line(a[0], a[1], b[0], b[1],
                              inserted ? demo::Color{220, 30, 30} : demo::Color{0, 0, 0},
                              inserted ? 3 : 2);
        }
    }
    picture.save_png(out + "/inserted_curve.png");
    report({out + "/inserted_curve.png"},
           "picture: rebuilt section, one colour per surface, the inserted lines in red "
           "(thrown by the fault)");
}

}  // namespace
}  // namespace lithra

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "out";
    try {
        std::filesystem::create_directories(out);
        lithra::ImplicitImplicitationLibrary::initialize();
        lithra::implicit_cross_section(out);
        lithra::implicit_structural_model(out);
        lithra::inserted_stratigraphic_curve(out);
        lithra::rasterized_fault(out);
        lithra::claudius(out);
    } catch (const std::exception& error) {
        std::cerr << "lithra_demo failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
