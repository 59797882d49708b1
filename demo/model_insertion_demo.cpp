/*
 * Builds a faulted two-block box model and fits an implicit stratigraphic field to synthetic
 * horizon picks in each block. It then inserts two surfaces drawn at constant stratigraphic
 * coordinate and writes the rebuilt model and a cross-section picture. grid_face and faulted_box
 * make the explicit model. horizon_height supplies both the picks and the reference traces in the
 * picture, layer_surface makes flat surfaces in (u, v, w) space, and trace_at_y cuts the
 * inserter's converted pieces with the section plane. inserted_stratigraphic_surface runs these
 * steps in order, each stage consuming the model the previous one produced.
 */
#include "demo/model_insertion_demo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

#include "demo/picture.h"
#include "implicitation/impliciters/structural_model_impliciter.h"
#include "insertion/implicit_insertion_library.h"
#include "insertion/model/stratigraphic_model_inserter.h"
#include "platform/geosciences/stratigraphic_model_from_implicit_model.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/vtk_file.h"

namespace lithra {
namespace demo {
namespace {

// The model: the box [0, 1000] x [0, 1000] x [0, 400] cut by the vertical
// fault x = 500 into a west and an east block; three folded horizons, 100 m
// apart, thrown up by 40 m east of the fault.
constexpr double size_x = 1000, size_y = 1000, size_z = 400, fault_x = 500;
constexpr double unit_thickness = 100, throw_height = 40;

// Height of horizon 0, 1 or 2 (bottom to top) at (x, y): 100, 200 or 300 m, plus a fold of up to
// 30 m, plus the throw east of the fault. Example: horizon 1 at x = 250, y = 0 gives sin = 1 and
// cos = 1, so 200 + 30 = 230 m west and 270 m east.
double horizon_height(int horizon, double x, double y, bool east) {
    const double fold = 30 * std::sin(2 * M_PI * x / size_x) * std::cos(M_PI * y / size_y);
    return unit_thickness * (horizon + 1) + fold + (east ? throw_height : 0.0);
}

// Prints each file name followed by the same description, one per line.
void report(const std::vector<std::string>& files, const std::string& what) {
    for (const auto& file : files)
        std::cout << "  " << file << "  " << what << '\n';
}

// grid_face: a rectangle of squares split in two triangles, from `origin`
// along axes a and b.
std::unique_ptr<TriangulatedSurface<3>> grid_face(const Point<3>& origin, local_index_t a,
                                                  local_index_t b, index_t nu, index_t nv,
                                                  double du, double dv) {
    auto mesh = TriangulatedSurface<3>::create();
    auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
    for (index_t j = 0; j <= nv; ++j) {
        for (index_t i = 0; i <= nu; ++i) {
            Point<3> point = origin;
            point.set_value(a, origin.value(a) + i * du);
            point.set_value(b, origin.value(b) + j * dv);
            builder->create_point(point);
        }
    }
    // Points were created row by row with nu + 1 per row, so point (i, j) has index j * (nu + 1) +
    // i; with nu = 10, (0, 1) is index 11.
    const auto vertex = [&](index_t i, index_t j) { return j * (nu + 1) + i; };
    for (index_t j = 0; j < nv; ++j) {
        for (index_t i = 0; i < nu; ++i) {
            // Each square splits along its diagonal from (i, j) to (i + 1, j + 1); both triangles
            // list their corners in the same turning order in (a, b), so the surface has one
            // consistent orientation.
            builder->create_triangle({{vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)}});
            builder->create_triangle({{vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)}});
        }
    }
    builder->compute_polygon_adjacencies();
    return mesh;
}

// faulted_box: the explicit model, each block bounded by six faces (the
// fault shared) and meshed by the tetrahedra of a regular grid whose points
// are the faces' points. Returns the west and east blocks' ids.
std::array<uuid, 2> faulted_box(StructuralModel& model) {
    StructuralModelBuilder builder{model};
    const std::array<index_t, 3> cells{{10, 20, 8}};
    // Every cell is a 50 m cube (500 / 10, 1000 / 20, 400 / 8), so one grid of 10 x 20 x 8 cells
    // fills one block.
    const std::array<double, 3> lengths{{fault_x / cells[0], size_y / cells[1], size_z / cells[2]}};
    const std::array<uuid, 2> blocks{builder.add_block(), builder.add_block()};
    builder.set_block_name(blocks[0], "west");
    builder.set_block_name(blocks[1], "east");
    uuid fault;
    for (int side = 0; side < 2; ++side) {
        const Point<3> min{{side * fault_x, 0, 0}};
        for (local_index_t axis = 0; axis < 3; ++axis) {
            // a and b are the other two axes in cyclic order (axis 0 gives 1, 2; axis 1 gives 2,
            // 0; axis 2 gives 0, 1), and each face is meshed with those axes' cell counts and
            // lengths so its points match the block grid's.
            const local_index_t a = (axis + 1) % 3, b = (axis + 2) % 3;
            for (const index_t end : {0u, 1u}) {
                uuid id;
                // The east block's west face is the west block's east face: side 0 runs first and
                // stores that surface in fault, so here it is only linked to the east block
                // instead of being meshed again.
                if (axis == 0 && side == 1 && end == 0) {
                    id = fault;
                } else {
                    Point<3> origin = min;
                    // end 0 keeps the face at the block's minimum and end 1 moves it by the block
                    // length, e.g. 10 x 50 = 500 m along x, so side 0, axis 0, end 1 lies at x =
                    // 500, the fault.
                    origin.set_value(axis, min.value(axis) + end * cells[axis] * lengths[axis]);
                    id = builder.add_surface();
                    builder.update_surface_mesh(
                        id, grid_face(origin, a, b, cells[a], cells[b], lengths[a], lengths[b]));
                    if (axis == 0 && side == 0 && end == 1) {
                        fault = id;
                        builder.set_surface_name(id, "fault");
                    }
                }
                builder.add_surface_block_boundary_relationship(id, blocks[side]);
            }
        }
        // The block grid starts at min with the same cells and lengths as its faces, so its
        // tetrahedra have points at the faces' point positions.
        builder.update_block_mesh(blocks[side], convert_grid_into_tetrahedral_solid(
                                                    LightRegularGrid<3>{min, cells, lengths}));
    }
    // Called last, after every surface and block mesh has been set, so all of them are taken into
    // account.
    builder.compute_unique_vertices_from_coordinates();
    return blocks;
}

// layer_surface: a surface at stratigraphic coordinate w over the model's
// (u, v) extent and beyond, in squares of `step`.
std::unique_ptr<TriangulatedSurface<3>> layer_surface(double w, double step) {
    // 1200 m covers the model's 1000 m plus 100 m on each side; with step 50 that is 24 squares
    // per side, from -100 to 1100 in u and v.
    const auto n = static_cast<index_t>(std::ceil(1200 / step));
    return grid_face(Point<3>{{-100, -100, w}}, 0, 1, n, n, step, step);
}

// trace_at_y: the segments where the triangles of a surface cross the plane
// y = y0, as (x, z) pairs.
std::vector<XY> trace_at_y(const SurfaceMesh<3>& mesh, double y0) {
    std::vector<XY> segments;
    for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
        const auto vertices = mesh.polygon_vertices(t);
        std::vector<XY> crossings;
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            const Point<3>& a = mesh.point(vertices[k]);
            const Point<3>& b = mesh.point(vertices[(k + 1) % vertices.size()]);
            const double da = a.value(1) - y0, db = b.value(1) - y0;
            // Skips edges whose ends lie on the same side of the plane; a vertex exactly on it (d
            // = 0) counts with the non-negative side, so it is not counted as a crossing twice.
            if ((da < 0) == (db < 0))
                continue;
            // Fraction along the edge where y reaches y0, e.g. da = -10 and db = 30 give s = 0.25.
            const double s = da / (da - db);
            crossings.push_back({a.value(0) + s * (b.value(0) - a.value(0)),
                                 a.value(2) + s * (b.value(2) - a.value(2))});
        }
        // Only a triangle crossed on two edges gives a segment; its ends are stored as consecutive
        // points, the pair layout draw_lines expects when segments is set.
        if (crossings.size() == 2) {
            segments.push_back(crossings[0]);
            segments.push_back(crossings[1]);
        }
    }
    return segments;
}

}  // namespace

void inserted_stratigraphic_surface(const std::string& out) {
    std::cout << "Surfaces drawn in stratigraphic space, inserted into a faulted model"
              << std::endl;
    ImplicitInsertionLibrary::initialize();
    StructuralModel structural_model;
    const auto [west, east] = faulted_box(structural_model);

    // The implicit model: top horizon at 0, units 100 thick.
    StructuralModelImpliciter impliciter{std::move(structural_model)};
    std::array<uuid, 3> horizons;
    {
        auto stack = impliciter.horizons_stack_builder();
        // Horizons are added top first (h = 2 down to 0), while horizons[h] keeps the
        // bottom-to-top index used by horizon_height.
        for (int h = 2; h >= 0; --h)
            horizons[h] = stack.add_horizon();
        for (int h = 0; h < 2; ++h) {
            const uuid unit = stack.add_stratigraphic_unit();
            // Unit h lies between horizons[h + 1] above and horizons[h] below, so the two units
            // fill the two gaps between the three horizons.
            stack.set_horizon_above(horizons[h + 1], unit);
            stack.set_horizon_under(horizons[h], unit);
        }
    }
    for (const auto& unit : impliciter.horizons_stack().stratigraphic_units())
        impliciter.set_stratigraphic_unit_thickness(unit, unit_thickness);
    for (int h = 0; h < 3; ++h) {
        for (const uuid& block : {west, east}) {
            auto points = PointSet<3>::create();
            auto builder = PointSetBuilder<3>::create(*points);
            const double x0 = block == west ? 0 : fault_x;
            // Picks sit at the centres of a 25 m grid inside the block, 20 x 40 = 800 per block
            // and horizon; starting 12.5 m from the block edges keeps every pick off the fault,
            // and east picks carry the throw.
            for (double x = x0 + 12.5; x < x0 + fault_x; x += 25) {
                for (double y = 12.5; y < size_y; y += 25)
                    builder->create_point(
                        Point<3>{{x, y, horizon_height(h, x, y, block == east)}});
            }
            impliciter.add_horizon_data_pointset_in_block(
                impliciter.structural_model().block(block),
                impliciter.horizons_stack().horizon(horizons[h]), *points, 1.0);
        }
    }
    // Location = (x, y), stratigraphic coordinate = the implicit value.
    const StratigraphicModel model = stratigraphic_model_from_implicit_model(impliciter.build());

    // Two layer-parallel surfaces: halfway between the two lower horizons,
    // and a quarter of a unit under the top one. The inserter writes the
    // converted pieces in the working folder.
    const auto previous = std::filesystem::current_path();
    // Only the selection calls run in out; the previous folder is restored before
    // insert_and_build, so later relative paths are unaffected.
    std::filesystem::current_path(out);
    StratigraphicModelInserter inserter{model};
    const double levels[2] = {-150, -25};
    for (const double w : levels)
        inserter.select_stratigraphic_surface_to_insert(*layer_surface(w, 50));
    std::filesystem::current_path(previous);
    const auto rebuilt = inserter.insert_and_build();
    // insert_and_build returns a tuple whose first element is the rebuilt BRep.
    const BRep& brep = std::get<0>(rebuilt);
    std::cout << "  " << inserter.nb_xyz_surfaces() << " converted pieces; rebuilt model: "
              << brep.nb_blocks() << " blocks, " << brep.nb_surfaces() << " surfaces"
              << std::endl;
    // count numbers the output files; it is reset before the blocks so both series start at 0.
    index_t count = 0;
    for (const auto& surface : brep.surfaces()) {
        report(save_vtk(surface.mesh(),
                        out + "/inserted_surface_model_surface_" + std::to_string(count++)),
               "surface of the rebuilt model");
    }
    count = 0;
    for (const auto& block : brep.blocks()) {
        report(save_vtk(block.mesh(), out + "/inserted_surface_model_block_" +
                                          std::to_string(count++) + ".vtu"),
               "block of the rebuilt model");
    }

    // Vertical section at y = 200 m across the fault: the implicit field,
    // the horizons, the fault and the inserted pieces, which follow the
    // layers and step at the fault.
    const double y0 = 200;
    const Axis x_axis{"X (m)", 0, size_x};
    const Axis z_axis{"Z (m)", 0, size_z};
    const int columns = 1000;
    // Equal scale gives 1000 x 400 / 1000 = 400 rows, so each cell is 1 m in both x and z.
    const int rows = Picture::plot_height_for_equal_scale(x_axis, z_axis, columns);
    // NaN marks cells with no implicit value, which draw_raster leaves transparent; row j is at
    // height (j + 0.5) m, so row 0 is the bottom row, the order draw_raster expects.
    std::vector<double> values(columns * rows, std::nan(""));
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const Point<3> point{{(i + 0.5) * size_x / columns, y0, (j + 0.5) * size_z / rows}};
            // The block is chosen by the point's side of the fault, so each point is evaluated in
            // the block that holds it.
            const uuid& block = point.value(0) < fault_x ? west : east;
            if (const auto value = model.implicit_value(model.block(block), point))
                values[j * columns + i] = *value;
        }
    }
    Picture picture("Faulted model: vertical section at y = 200 m", x_axis, z_axis, columns,
                    rows);
    // Must come before draw_raster, which colours the cells at call time; -350 to 150 spans the
    // horizons' values 0, -100 and -200 with a margin on each side.
    picture.set_color_bar("implicit value", -3.5 * unit_thickness, 1.5 * unit_thickness);
    picture.draw_raster({0, 0}, {size_x, size_z}, columns, rows, values);
    std::vector<XY> horizon_traces;
    for (int h = 0; h < 3; ++h) {
        // 5 m pieces are drawn as separate segments, each using the side of its start; the piece
        // from 495 ends at 500 with the west height and the next starts at 500 with the east
        // height, so the trace steps by the 40 m throw.
        for (double x = 0; x < size_x; x += 5) {
            const bool on_east = x >= fault_x;
            horizon_traces.push_back({x, horizon_height(h, x, y0, on_east)});
            horizon_traces.push_back({x + 5, horizon_height(h, x + 5, y0, on_east)});
        }
    }
    picture.draw_lines(horizon_traces, {1, 1, 1}, 1.5, false, true, "horizons (picks' surfaces)");
    picture.draw_lines({{fault_x, 0}, {fault_x, size_z}}, {0, 0, 0}, 2, false, false, "fault");
    std::vector<XY> inserted;
    // Every converted piece is cut by the plane y = 200 and its segments are gathered into one
    // list, drawn as one set of lines.
    for (index_t i = 0; i < inserter.nb_xyz_surfaces(); ++i) {
        const auto segments = trace_at_y(inserter.xyz_surface(i), y0);
        inserted.insert(inserted.end(), segments.begin(), segments.end());
    }
    picture.draw_lines(inserted, {0.85, 0.1, 0.1}, 2.5, false, true,
                       "surfaces drawn at w = -150 and w = -25");
    report(picture.save(out + "/inserted_surface_slice"),
           "picture: vertical section across the fault, field, horizons, fault and the "
           "inserted surfaces");
}

}  // namespace demo
}  // namespace lithra
