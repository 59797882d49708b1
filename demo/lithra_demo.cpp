// lithra_demo: shows what the libraries can do, writing files a person can
// open into the folder given as argument (default "out"): VTK files for a
// mesh viewer, PNG and SVG pictures with axes, colour bars and legends.
//
//   build/demo/lithra_demo out
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/strings/str_format.h>

#include "bench/bench_figures.h"
#include "demo/claudius.h"
#include "demo/model_insertion_demo.h"
#include "demo/picture.h"
#include "demo/section_picture.h"
#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/cross_section_impliciter.h"
#include "implicitation/impliciters/structural_model_impliciter.h"
#include "insertion/implicit_insertion_library.h"
#include "insertion/section/stratigraphic_section_inserter.h"
#include "platform/explicit/section_explicit_modeler.h"
#include "platform/geometry/distance.h"
#include "platform/geometry/orientation.h"
#include "platform/geosciences/stratigraphic_section_builder.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/iso_surface.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/rasterize.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/triangulated_surface_file.h"
#include "platform/mesh/vtk_file.h"

namespace lithra {
namespace {

using demo::XY;

void report(const std::vector<std::string>& files, const std::string& what) {
    for (const auto& file : files)
        std::cout << "  " << file << "  " << what << '\n';
}

// The faulted section: a 2000 m x 1000 m cross-section where fault A
// crosses from (900, 0) to (1100, 1000) and fault B runs from the top at
// (1600, 1000) down to its tip at (1500, 450). Four folded horizons, 200 m
// apart, are thrown down by 60 m right of A and, right of B above its tip,
// by a further throw growing from 0 at the tip to 40 m at the top. The field
// is solved on grids cut along the faults, so it jumps across them.
void implicit_cross_section(const std::string& out) {
    std::cout << "Implicit cross-section across faults" << std::endl;
    const Point<2> a_bottom{{900, 0}}, a_top{{1100, 1000}};
    const Point<2> b_top{{1600, 1000}}, b_tip{{1500, 450}};
    const std::vector<std::vector<Point<2>>> faults{{a_bottom, a_top}, {b_top, b_tip}};
    constexpr double width = 2000, height = 1000, unit = 200, tip = 450;
    constexpr int nb_horizons = 4;
    const auto left_of_a = [&](const Point<2>& p) {
        return orientation_2d(a_bottom, a_top, p) == Side::positive;
    };
    const auto right_of_b = [&](const Point<2>& p) {
        return p.value(1) >= tip && orientation_2d(b_tip, b_top, p) == Side::negative;
    };
    // Where horizon k crosses the vertical at x, on each side of the faults.
    const auto elevations = [&](int k, double x) {
        const double y = 200 + k * unit + 30 * std::sin(2 * M_PI * x / 1500);
        const double rate = 40 / (height - tip);
        const double below_b = y - 60, above_tip = (y - 60 + rate * tip) / (1 + rate);
        return std::array<double, 3>{y, below_b, above_tip >= tip ? above_tip : below_b};
    };

    BoundingBox<2> box;
    box.add_point(Point<2>{{0, 0}});
    box.add_point(Point<2>{{width, height}});
    SectionExplicitModeler modeler{box};
    modeler.set_target_edge_length(20);
    for (const auto& trace : faults)
        modeler.select_curve_to_insert(*create_polyline(trace));
    CrossSectionImpliciter impliciter{CrossSection{modeler.insert_and_build().section}};
    std::vector<uuid> horizons(nb_horizons);
    {
        auto stack = impliciter.horizons_stack_builder();
        for (int k = nb_horizons - 1; k >= 0; --k)
            horizons[k] = stack.add_horizon();
        for (int k = 0; k + 1 < nb_horizons; ++k) {
            const uuid between = stack.add_stratigraphic_unit();
            stack.set_horizon_under(horizons[k], between);
            stack.set_horizon_above(horizons[k + 1], between);
            impliciter.set_stratigraphic_unit_thickness(
                impliciter.horizons_stack().stratigraphic_unit(between), unit);
        }
    }
    // Data points every 10 m along each horizon, on the side of the faults
    // they belong to, none closer than 5 m to a fault.
    std::vector<Point<2>> all_points;
    for (const auto& surface : impliciter.cross_section().surfaces()) {
        const bool left = left_of_a(surface.mesh().polygon_barycenter(0));
        for (int k = 0; k < nb_horizons; ++k) {
            auto points = PointSet<2>::create();
            auto builder = PointSetBuilder<2>::create(*points);
            for (double x = 0; x <= width; x += 10) {
                const auto y = elevations(k, x);
                for (int piece = 0; piece < 3; ++piece) {
                    const Point<2> point{{x, y[piece]}};
                    const int belongs =
                        left_of_a(point) ? 0 : (right_of_b(point) ? 2 : 1);
                    if (belongs != piece || left != (piece == 0) || point.value(1) < 0 ||
                        point.value(1) > height)
                        continue;
                    double distance = 1e300;
                    for (const auto& trace : faults) {
                        distance = std::min(distance,
                                            std::get<0>(point_segment_distance(
                                                point, Segment<2>{trace[0], trace[1]})));
                    }
                    if (distance < 5)
                        continue;
                    builder->create_point(point);
                    all_points.push_back(point);
                }
            }
            impliciter.add_horizon_data_pointset_in_surface(
                surface, impliciter.horizons_stack().horizon(horizons[k]), *points, 1.0);
        }
    }
    const auto result = impliciter.build();
    int surface_index = 0;
    for (const auto& surface : result.surfaces()) {
        report(save_vtk(surface.mesh(), out + "/implicit_section_surface_" +
                                            std::to_string(surface_index++)),
               "surface mesh with the implicit field \"" +
                   std::string(ImplicitCrossSection::implicit_attribute_name) + "\"");
    }
    std::vector<double> isovalues;
    for (const uuid& horizon : horizons) {
        isovalues.push_back(
            *result.horizon_implicit_value(result.horizons_stack().horizon(horizon)));
    }
    report(demo::save_section_pictures(result, isovalues, faults, all_points,
                                       out + "/implicit_section"),
           "picture: field colours, horizon iso-lines, faults, data points");
}

// A fault trace across a 2000 m x 1000 m section, rasterised exactly on a
// 50 m grid: the cells it touches are the ones a cut grid would split.
void rasterized_fault(const std::string& out) {
    std::cout << "Exact conservative rasterisation of a fault trace" << std::endl;
    LightRegularGrid<2> grid{Point<2>{{0, 0}}, {40, 20}, {50.0, 50.0}};
    // The trace passes exactly through grid vertices and along a grid line.
    const std::vector<Point<2>> trace{Point<2>{{700, 0}}, Point<2>{{850, 300}},
                                      Point<2>{{900, 500}}, Point<2>{{1100, 500}},
                                      Point<2>{{1237.5, 1000}}};
    const auto curve = create_polyline(trace);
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

    const demo::Axis x{"x (m)", 0, 2000}, y{"y (m)", 0, 1000};
    demo::Picture picture("Grid cells touched by a fault trace (50 m cells)", x, y, 1000,
                          demo::Picture::plot_height_for_equal_scale(x, y, 1000));
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto low = grid.grid_point(grid.cell_indices(c));
        const bool hit = touched->value(c) != 0;
        picture.fill_rectangle({low.value(0), low.value(1)},
                               {low.value(0) + 50, low.value(1) + 50},
                               hit ? demo::Color{0.98, 0.78, 0.35}
                                   : demo::Color{0.92, 0.94, 0.96},
                               {0.7, 0.72, 0.75}, hit ? "cells touched" : "other cells");
    }
    std::vector<XY> line;
    for (const auto& point : trace)
        line.push_back({point.value(0), point.value(1)});
    picture.draw_lines(line, {0.7, 0.1, 0.1}, 3, false, false, "fault trace");
    report(picture.save(out + "/fault_cells"), "picture: touched cells in orange");
}

// two_block_box: a structural model of the box [0, extent] cut at half
// height into two blocks, bounded by triangulated faces (the middle face
// shared); the lower block is meshed by the tetrahedra of a regular grid of
// `cells` cells, the upper one is left without a mesh. Returns the lower
// and upper blocks' ids.
std::array<uuid, 2> two_block_box(StructuralModel& model,
                                  const std::array<double, 3>& extent,
                                  const std::array<index_t, 3>& cells) {
    StructuralModelBuilder builder{model};
    const std::array<double, 3> lengths{
        {extent[0] / cells[0], extent[1] / cells[1], extent[2] / 2 / cells[2]}};
    // face: the grid of squares (two triangles each) at `origin` spanned by
    // nu steps along axis a and nv steps along axis b.
    const auto face = [&](const Point<3>& origin, local_index_t a, local_index_t b) {
        auto mesh = TriangulatedSurface<3>::create();
        auto surface_builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
        const index_t nu = cells[a], nv = cells[b];
        for (index_t j = 0; j <= nv; ++j) {
            for (index_t i = 0; i <= nu; ++i) {
                Point<3> point = origin;
                point.set_value(a, origin.value(a) + i * lengths[a]);
                point.set_value(b, origin.value(b) + j * lengths[b]);
                surface_builder->create_point(point);
            }
        }
        const auto vertex = [&](index_t i, index_t j) { return j * (nu + 1) + i; };
        for (index_t j = 0; j < nv; ++j) {
            for (index_t i = 0; i < nu; ++i) {
                surface_builder->create_triangle(
                    {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)});
                surface_builder->create_triangle(
                    {vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
            }
        }
        surface_builder->compute_polygon_adjacencies();
        const uuid id = builder.add_surface();
        builder.update_surface_mesh(id, std::move(mesh));
        return id;
    };
    const std::array<uuid, 2> blocks{builder.add_block(), builder.add_block()};
    builder.set_block_name(blocks[0], "lower");
    builder.set_block_name(blocks[1], "upper");
    uuid middle;
    for (int half = 0; half < 2; ++half) {
        const Point<3> min{{0, 0, half * cells[2] * lengths[2]}};
        for (local_index_t axis = 0; axis < 3; ++axis) {
            const local_index_t a = (axis + 1) % 3, b = (axis + 2) % 3;
            for (const index_t side : {0u, 1u}) {
                uuid id;
                if (axis == 2 && half == 1 && side == 0) {
                    id = middle;  // the lower block's top
                } else {
                    Point<3> origin = min;
                    origin.set_value(axis, min.value(axis) + side * cells[axis] * lengths[axis]);
                    id = face(origin, a, b);
                }
                if (axis == 2 && half == 0 && side == 1)
                    middle = id;
                builder.add_surface_block_boundary_relationship(id, blocks[half]);
            }
        }
    }
    builder.set_surface_name(middle, "middle");
    builder.update_block_mesh(
        blocks[0], convert_grid_into_tetrahedral_solid(
                       LightRegularGrid<3>{Point<3>{{0, 0, 0}}, cells, lengths}));
    builder.compute_unique_vertices_from_coordinates();
    return blocks;
}

// A layered box of two blocks made implicit: three folded horizons sampled in
// both blocks; the lower block has a tetrahedral mesh, the upper one none, so
// the impliciter carves one out of its grid by inserting the block's boundary
// surfaces exactly and painting the volume they enclose.
void implicit_structural_model(const std::string& out) {
    std::cout << "Implicit structural model, block by block" << std::endl;
    constexpr double width = 2000, depth = 1000, height = 600;
    StructuralModel model;
    const auto [lower, upper] = two_block_box(model, {{width, depth, height}}, {{40, 20, 6}});
    const auto horizon_elevation = [&](int h, double x, double y) {
        return 150 + 150 * h + 60 * std::sin(2 * M_PI * x / 1200) + 0.05 * y;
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
        for (const uuid& block : {lower, upper}) {
            auto points = PointSet<3>::create();
            auto builder = PointSetBuilder<3>::create(*points);
            for (double x = 0; x <= width; x += 25) {
                for (double y = 0; y <= depth; y += 25) {
                    const double z = horizon_elevation(h, x, y);
                    if (block == lower ? z <= height / 2 : z > height / 2)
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
    for (const uuid& block : {lower, upper}) {
        const auto& mesh = result.block(block).mesh();
        const std::string name = block == lower ? "lower" : "upper";
        report(save_vtk(mesh, out + "/implicit_model_" + name + "_block.vtu"),
               name + " block, " + std::to_string(mesh.nb_polyhedra()) +
                   (block == lower ? " tetrahedra with the implicit field"
                                   : " tetrahedra carved from its grid"));
    }

    // A vertical slice at y = depth / 2 of the field read back through the
    // model's exact point location.
    const demo::Axis x_axis{"x (m)", 0, width}, z_axis{"z (m)", 0, height};
    const int columns = 1000, rows = 300;
    std::vector<double> values(columns * rows, std::nan(""));
    double low = 1e300, high = -1e300;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const Point<3> point{{(i + 0.5) * width / columns, depth / 2,
                                  (j + 0.5) * height / rows}};
            const uuid& block = point.value(2) <= height / 2 ? lower : upper;
            if (const auto value = result.implicit_value(result.block(block), point)) {
                values[j * columns + i] = *value;
                low = std::min(low, *value);
                high = std::max(high, *value);
            }
        }
    }
    demo::Picture picture("Two-block model: vertical section at y = 500 m", x_axis, z_axis,
                          columns, rows);
    picture.set_color_bar("implicit value", low, high);
    picture.draw_raster({0, 0}, {width, height}, columns, rows, values);
    // Horizons: where the field crosses each iso-value along the pixel rows
    // and columns, joined as short segments.
    std::vector<XY> iso_segments;
    for (const uuid& horizon : horizons) {
        const double iso =
            *result.horizon_implicit_value(result.horizons_stack().horizon(horizon));
        for (int j = 0; j + 1 < rows; ++j) {
            for (int i = 0; i + 1 < columns; ++i) {
                // Marching squares on the pixel centres, one segment per cell.
                const double f[4] = {values[j * columns + i], values[j * columns + i + 1],
                                     values[(j + 1) * columns + i + 1],
                                     values[(j + 1) * columns + i]};
                const XY p[4] = {{(i + 0.5) * width / columns, (j + 0.5) * height / rows},
                                 {(i + 1.5) * width / columns, (j + 0.5) * height / rows},
                                 {(i + 1.5) * width / columns, (j + 1.5) * height / rows},
                                 {(i + 0.5) * width / columns, (j + 1.5) * height / rows}};
                std::vector<XY> ends;
                for (int e = 0; e < 4; ++e) {
                    const double a = f[e] - iso, b = f[(e + 1) % 4] - iso;
                    if (std::isnan(a) || std::isnan(b) || (a < 0) == (b < 0))
                        continue;
                    const double s = a / (a - b);
                    ends.push_back({p[e][0] + s * (p[(e + 1) % 4][0] - p[e][0]),
                                    p[e][1] + s * (p[(e + 1) % 4][1] - p[e][1])});
                }
                if (ends.size() == 2) {
                    iso_segments.push_back(ends[0]);
                    iso_segments.push_back(ends[1]);
                }
            }
        }
    }
    picture.draw_lines(iso_segments, {1, 1, 1}, 1.8, false, true, "horizons (iso-values)");
    picture.draw_lines({{0, height / 2}, {width, height / 2}}, {0.8, 0.1, 0.1}, 2, true,
                       false, "surface between the blocks");
    report(picture.save(out + "/implicit_model_slice"),
           "picture: vertical slice of the field, horizons, the surface between the blocks");
}

// A faulted 10 x 10 section whose stratigraphic space is the geometric one
// sheared (y - 0.1 x) and, right of the fault at x = 5, raised by 2: the
// layers are thrown down by 2 across the fault.
struct FaultedStratigraphicSection {
    std::unique_ptr<StratigraphicSection> model;
};

FaultedStratigraphicSection faulted_stratigraphic_section() {
    BoundingBox<2> box;
    box.add_point(Point<2>{{0, 0}});
    box.add_point(Point<2>{{10, 10}});
    SectionExplicitModeler modeler{box};
    modeler.set_target_edge_length(1.0);
    modeler.select_curve_to_insert(
        *create_polyline(std::vector<Point<2>>{Point<2>{{5, 0}}, Point<2>{{5, 10}}}));
    FaultedStratigraphicSection faulted;
    faulted.model = std::make_unique<StratigraphicSection>(
        ImplicitCrossSection{CrossSection{modeler.insert_and_build().section}});
    StratigraphicSectionBuilder builder{*faulted.model};
    for (const Surface<2>& surface : faulted.model->surfaces()) {
        const auto& mesh = surface.mesh();
        const bool right = mesh.polygon_barycenter(0).value(0) > 5;
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            const auto& p = mesh.point(v);
            builder.set_stratigraphic_coordinates(
                surface.id(), v,
                Point<2>{{p.value(0), p.value(1) - 0.1 * p.value(0) + (right ? 2.0 : 0.0)}});
        }
    }
    return faulted;
}

// A curve drawn in stratigraphic space (along the layers) inserted into the
// faulted section: it is cut at the fault's two images, each piece is mapped
// back through the triangles holding its points, and the section is rebuilt
// with the new lines, which follow the layers' throw.
void inserted_stratigraphic_curve(const std::string& out) {
    std::cout << "Curve drawn in stratigraphic space inserted into a section" << std::endl;
    ImplicitInsertionLibrary::initialize();
    const auto faulted = faulted_stratigraphic_section();
    StratigraphicSectionInserter inserter{*faulted.model};
    const std::vector<Point<2>> stratigraphic{Point<2>{{-1, 4.3}}, Point<2>{{2.3, 4.1}},
                                              Point<2>{{7.7, 4.6}}, Point<2>{{11, 4.4}}};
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
    const demo::Axis x{"x (m)", 0, 10}, y{"y (m)", 0, 10};
    demo::Picture picture("Curve drawn along the layers, inserted across a fault", x, y,
                          620, 620);
    const auto xy = [](const Point<2>& p) { return XY{p.value(0), p.value(1)}; };
    int surface_index = 0;
    for (const auto& surface : section.surfaces()) {
        const auto& mesh = surface.mesh();
        const demo::Color fill = demo::color_map(0.35 + 0.55 * surface_index / 3.0);
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            picture.fill_triangle({xy(mesh.point(mesh.polygon_vertex({t, 0}))),
                                   xy(mesh.point(mesh.polygon_vertex({t, 1}))),
                                   xy(mesh.point(mesh.polygon_vertex({t, 2})))},
                                  fill);
        }
        report(save_vtk(mesh, out + "/inserted_curve_surface_" +
                                  std::to_string(surface_index++)),
               "a surface of the rebuilt section");
    }
    for (const auto& line : section.lines()) {
        const auto& mesh = line.mesh();
        const bool inserted = !kept.contains(line.id());
        std::vector<XY> segments;
        for (index_t e = 0; e < mesh.nb_edges(); ++e) {
            segments.push_back(xy(mesh.point(mesh.edge_vertex({e, 0}))));
            segments.push_back(xy(mesh.point(mesh.edge_vertex({e, 1}))));
        }
        picture.draw_lines(segments, inserted ? demo::Color{0.85, 0.1, 0.1} : demo::Color{0, 0, 0},
                           inserted ? 3 : 1.5, false, true,
                           inserted ? "inserted curve" : "lines of the section (fault, borders)");
    }
    picture.add_note("One colour per surface of the rebuilt section; the curve is");
    picture.add_note("thrown down by 2 m where it crosses the fault at x = 5 m.");
    report(picture.save(out + "/inserted_curve"),
           "picture: rebuilt section, the inserted lines in red (thrown by the fault)");
}

// The real horizon picks made into an implicit structural model of their
// survey box: the field on a grid, each horizon as an iso-surface, a depth
// map of each horizon and a vertical section, and how well the model fits
// the picks it was given and predicts picks held out of it.
void claudius(const std::string& out) {
    std::cout << "Real data: implicit structural model of four interpreted horizons" << std::endl;
    const auto data = demo::load_claudius();
    const std::array<index_t, 3> nodes{100, 145, 71};
    std::vector<index_t> all(data.picks.size());
    std::iota(all.begin(), all.end(), 0u);

    // First a model of 90 % of the picks, to see how well it predicts the
    // 10 % held out of it (a fixed seed, so the same picks on every run),
    // then the model of all the picks, which the files below show.
    double held_out_error;
    std::size_t nb_held_out;
    double held_out_seconds;
    {
        const auto split = demo::split_picks(data.picks.size(), 0.1, 2024);
        const auto start = std::chrono::steady_clock::now();
        const auto held = demo::build_claudius_model(data, nodes, split[0]);
        held_out_seconds = bench::seconds_since(start);
        held_out_error = demo::rms_misfit(held, data, split[1]);
        nb_held_out = split[1].size();
    }
    const auto start = std::chrono::steady_clock::now();
    auto model = demo::build_claudius_model(data, nodes);
    const double seconds = bench::seconds_since(start);
    const double misfit = demo::rms_misfit(model, data, all);
    std::cout << absl::StrFormat(
                     "  %d picks on %d horizons (values %g/%g/%g/%g), one block of "
                     "%dx%dx%d nodes:\n"
                     "    model built in %.1f s (the impliciter alone %.1f s), peak "
                     "memory %.0f MiB\n"
                     "    data misfit RMS %.3f (value units)\n"
                     "    %d picks (10 %%, seed 2024) held out of a model of the others "
                     "(built in %.1f s): their error RMS %.3f\n",
                     data.picks.size(), data.values.size(), data.values[0],
                     data.values[1], data.values[2], data.values[3], nodes[0], nodes[1],
                     nodes[2], seconds, model.build_seconds, bench::peak_mebibytes(), misfit,
                     nb_held_out, held_out_seconds, held_out_error)
              << std::flush;

    // The field in the file's convention: each horizon at its value in the
    // file, growing downwards.
    const auto name = ImplicitStructuralModel::implicit_attribute_name;
    const double offset = data.values[0] + model.isovalues[0];
    const auto to_value = [&](double field) { return offset - field; };
    auto& grid = model.grid;
    const auto field = grid.grid_vertex_attribute_manager().find_attribute<double>(name);
    auto horizon_value =
        grid.grid_vertex_attribute_manager()
            .find_or_create_attribute<VariableAttribute, double>("horizon_value", 0.0);
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v)
        horizon_value->set_value(v, to_value(field->value(v)));
    report(save_vtk(grid, out + "/claudius_field"),
           "the field on the block's grid (\"implicit_value\", and \"horizon_value\" in "
           "the file's convention)");

    auto picks = PointSet<3>::create();
    {
        auto builder = PointSetBuilder<3>::create(*picks);
        auto value =
            picks->vertex_attribute_manager()
                .find_or_create_attribute<VariableAttribute, double>("horizon_value", 0);
        for (const auto& pick : data.picks)
            value->set_value(builder->create_point(pick.position), pick.value);
    }
    report(save_vtk(*picks, out + "/claudius_picks"), "the picks with their horizon value");

    const auto& block_mesh =
        dynamic_cast<const TetrahedralSolid<3>&>(model.model.block(model.block).mesh());
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> horizons;
    for (std::size_t h = 0; h < data.values.size(); ++h) {
        horizons.push_back(extract_iso_surface(block_mesh, name, model.isovalues[h]));
        report(save_vtk(*horizons.back(),
                        absl::StrFormat("%s/claudius_horizon_%g", out, data.values[h])),
               absl::StrFormat("horizon %g as an iso-surface, %d triangles", data.values[h],
                               horizons.back()->nb_polygons()));
    }

    // The top horizon in the platform's native surface format, read back.
    const auto saved = save_triangulated_surface(
        *horizons.front(), absl::StrFormat("%s/claudius_horizon_%g.qz_tsf3d", out,
                                           data.values.front()));
    report(saved, absl::StrFormat("horizon %g in the native surface format (%d triangles "
                                  "read back)",
                                  data.values.front(),
                                  load_triangulated_surface<3>(saved.front())->nb_polygons()));

    // Depth maps: in each grid column, the first crossing of the horizon's
    // value from the top, between two grid nodes.
    const auto& box = data.box;
    const demo::Axis x_axis{"X (m)", box.min().value(0), box.max().value(0)};
    const demo::Axis y_axis{"Y (m)", box.min().value(1), box.max().value(1)};
    const demo::Axis z_axis{"Z (m)", box.min().value(2), box.max().value(2)};
    const std::array<double, 3> spacing{
        grid.cell_length_in_direction(0), grid.cell_length_in_direction(1),
        grid.cell_length_in_direction(2)};
    const index_t section_row = nodes[1] / 2;
    const double section_y = box.min().value(1) + section_row * spacing[1];
    for (std::size_t h = 0; h < data.values.size(); ++h) {
        const double target = data.values[h];
        std::vector<double> depths(nodes[0] * nodes[1], std::nan(""));
        double low = 1e300, high = -1e300;
        for (index_t j = 0; j < nodes[1]; ++j) {
            for (index_t i = 0; i < nodes[0]; ++i) {
                for (index_t k = nodes[2] - 1; k > 0; --k) {
                    const double a = horizon_value->value(grid.vertex_index({i, j, k}));
                    const double b = horizon_value->value(grid.vertex_index({i, j, k - 1}));
                    if ((a - target) * (b - target) > 0 || a == b)
                        continue;
                    const double s = (target - a) / (b - a);
                    const double z = box.min().value(2) + (k - s) * spacing[2];
                    depths[j * nodes[0] + i] = -z;
                    break;
                }
            }
        }
        std::vector<XY> positions;
        std::vector<double> pick_depths;
        for (const auto& pick : data.picks) {
            if (pick.value != target)
                continue;
            positions.push_back({pick.position.value(0), pick.position.value(1)});
            pick_depths.push_back(-pick.position.value(2));
            low = std::min(low, -pick.position.value(2));
            high = std::max(high, -pick.position.value(2));
        }
        demo::Picture picture(absl::StrFormat("Horizon %g: depth of the model", target),
                              x_axis, y_axis, 560,
                              demo::Picture::plot_height_for_equal_scale(x_axis, y_axis, 560));
        picture.set_color_bar("depth (m, = -Z)", low, high, true);
        picture.draw_raster({box.min().value(0) - spacing[0] / 2,
                             box.min().value(1) - spacing[1] / 2},
                            {box.max().value(0) + spacing[0] / 2,
                             box.max().value(1) + spacing[1] / 2},
                            nodes[0], nodes[1], depths);
        // A pick's colour against the map around it shows its misfit.
        picture.draw_field_points(positions, pick_depths, 1.4,
                                  "picks (coloured by their depth)");
        picture.draw_lines({{box.min().value(0), section_y}, {box.max().value(0), section_y}},
                           {0.85, 0.1, 0.1}, 2.5, true, false, "vertical section");
        picture.add_note(absl::StrFormat(
            "%d picks; grid of %dx%dx%d nodes; blank: the horizon leaves the box.",
            positions.size(), nodes[0], nodes[1], nodes[2]));
        report(picture.save(absl::StrFormat("%s/claudius_horizon_%g_depth", out, target)),
               "picture: depth map of the horizon, its picks overlaid");
    }

    // The vertical section along X at the grid row section_y: the field read
    // back through the model, the horizons where their iso-surfaces cross
    // the section plane, and the picks within half a grid step of it.
    const int columns = 900;
    const int rows = demo::Picture::plot_height_for_equal_scale(x_axis, z_axis, columns);
    std::vector<double> values(columns * rows, std::nan(""));
    double low = 1e300, high = -1e300;
    const auto& block = model.model.block(model.block);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Point<3> point{
                {x_axis.min + (c + 0.5) * (x_axis.max - x_axis.min) / columns, section_y,
                 z_axis.min + (r + 0.5) * (z_axis.max - z_axis.min) / rows}};
            if (const auto value = model.model.implicit_value(block, point)) {
                values[r * columns + c] = to_value(*value);
                low = std::min(low, values[r * columns + c]);
                high = std::max(high, values[r * columns + c]);
            }
        }
    }
    demo::Picture section(
        absl::StrFormat("Vertical section at Y = %.0f m (vertical scale = horizontal)",
                        section_y),
        x_axis, z_axis, columns, rows);
    section.set_color_bar("horizon value (file's convention)", low, high);
    section.draw_raster({x_axis.min, z_axis.min}, {x_axis.max, z_axis.max}, columns, rows,
                        values);
    std::vector<XY> traces;
    for (const auto& horizon : horizons) {
        for (index_t t = 0; t < horizon->nb_polygons(); ++t) {
            std::vector<XY> ends;
            for (local_index_t e = 0; e < 3; ++e) {
                const auto& a = horizon->point(horizon->polygon_vertex({t, e}));
                const auto& b = horizon->point(horizon->polygon_vertex({t, static_cast<local_index_t>((e + 1) % 3)}));
                const double da = a.value(1) - section_y, db = b.value(1) - section_y;
                if ((da < 0) == (db < 0))
                    continue;
                const double s = da / (da - db);
                ends.push_back({a.value(0) + s * (b.value(0) - a.value(0)),
                                a.value(2) + s * (b.value(2) - a.value(2))});
            }
            if (ends.size() == 2) {
                traces.push_back(ends[0]);
                traces.push_back(ends[1]);
            }
        }
    }
    section.draw_lines(traces, {1, 1, 1}, 2, false, true, "horizons of the model");
    std::vector<XY> near;
    for (const auto& pick : data.picks) {
        if (std::abs(pick.position.value(1) - section_y) <= spacing[1] / 2)
            near.push_back({pick.position.value(0), pick.position.value(2)});
    }
    section.draw_points(near, {0, 0, 0}, 2,
                        absl::StrFormat("picks within %.0f m of the section",
                                        spacing[1] / 2));
    section.add_note(absl::StrFormat(
        "Horizons at values %g, %g, %g and %g; data misfit RMS %.3f over all %d picks.",
        data.values[0], data.values[1], data.values[2], data.values[3], misfit,
        data.picks.size()));
    report(section.save(out + "/claudius_section"),
           "picture: vertical section of the field, horizons and nearby picks");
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
        lithra::demo::inserted_stratigraphic_surface(out);
        lithra::rasterized_fault(out);
        lithra::claudius(out);
    } catch (const std::exception& error) {
        std::cerr << "lithra_demo failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
