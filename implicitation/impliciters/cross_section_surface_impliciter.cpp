/*
 * Sets up and reads back the implicit field of one surface of a cross-section. The constructor
 * binds the section, the surface and its triangulated mesh. Callers fill data(), then
 * initialize_cut_grid sizes a grid from the data spacing and cuts it along the surface's lines;
 * grid() and the value assignment both need that grid. After a solve, assign_mesh_vertex_values
 * reads the grid field at each mesh vertex, picking the cell duplicate on the vertex's side of any
 * line the mesh is split along, and extrapolates the vertices the grid cannot value. The warning
 * methods only log, and update the count of checked data points.
 */
#include "implicitation/impliciters/cross_section_surface_impliciter.h"

#include <vector>

#include <absl/strings/str_format.h>

#include "implicitation/extrapolation/scalar_function_extrapolation.h"
#include "platform/basic/logger.h"
#include "platform/explicit/smallest_acceptable_or_median_distance.h"
#include "platform/geometry/point_position.h"
#include "platform/geosciences/implicit_cross_section.h"
#include "platform/mesh/grid_builder.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/detail/line_component_mesh_edges.h"
#include "platform/numerics/cut_grid_scalar_function.h"

namespace lithra {
namespace detail {
namespace {

// Upper bound on the cell count, passed to the grid builder along with the target cell length.
constexpr index_t MAXIMUM_NB_CELLS = 10000000;

}  // namespace

// Holds references to the section, the surface and its mesh, which must outlive the impliciter. It
// also owns the data points and the grid, which stays null until initialize_cut_grid has
// succeeded.
class CrossSectionSurfaceImpliciter::Impl {
public:
    Impl(const Section& model, const Surface<2>& component)
        : section(model),
          surface(component),
          mesh(dynamic_cast<const TriangulatedSurface<2>&>(component.mesh())) {}

    CutSurfaceGrid build_grid() const {
        // Checked first: with no positions, the spacing search below has nothing to measure.
        check_has_data_points();
        BoundingBox<2> box = mesh.bounding_box();
        // The diagonal is taken before the box grows, so both corners move by 1% of the mesh's own
        // extent. For example, a 100 x 40 box gains 1 on each side along x and 0.4 on each side
        // along y.
        const auto diagonal = box.diagonal();
        box.add_point(box.min() +
                      Point<2>{{diagonal.value(0), diagonal.value(1)}} * -0.01);
        box.add_point(box.max() +
                      Point<2>{{diagonal.value(0), diagonal.value(1)}} * 0.01);
        std::vector<Point<2>> positions;
        positions.reserve(data.nb_data_points());
        for (index_t p = 0; p < data.nb_data_points(); ++p) {
            positions.push_back(data.data_point_position(p));
        }
        double length =
            smallest_acceptable_or_median_distance<2>(box, NNSearch<2>{positions});
        // The cap applies even when the data are sparse: for a 100 x 40 mesh box and a data
        // spacing of 30, the length becomes min(30, 25, 10) = 10.
        for (local_index_t axis = 0; axis < 2; ++axis) {
            length = std::min(length, 0.25 * diagonal.value(axis));
        }
        return CutSurfaceGrid{ComputationGrid<2>{
            build_grid_from_bbox_target_length_and_maximum_cell_number<2>(
                box, length, MAXIMUM_NB_CELLS)}};
    }

    void check_has_data_points() const {
        if (data.nb_data_points() == 0) {
            throw QuarzelException(
                "[CrossSectionImpliciter::build] Surface \"", surface.name(), "\" (",
                surface.id().string(),
                ") has no data point: its field cannot be computed.");
        }
    }

    // Finds the cell duplicate on this copy's side of a split. It visits the polygons around the
    // vertex and, for each, the edge leaving the vertex (ending false) and the edge reaching it
    // (ending true). For a border edge, it maps both ends to unique vertices and asks the grid for
    // the duplicate beside every boundary or internal line of the surface holding that edge,
    // passing `ending` as the side. The first active duplicate wins; otherwise the result is
    // nullopt.
    absl::optional<index_t> split_side_duplicate(const CellIndices<2>& cell,
                                                 index_t vertex) const {
        const index_t u1 = section.unique_vertex({surface.id(), vertex});
        for (const auto& around : mesh.polygons_around_vertex(vertex)) {
            const PolygonEdge starting{around.polygon_id, around.vertex_id};
            const PolygonEdge edges[] = {starting, mesh.previous_polygon_edge(starting)};
            for (const bool ending : {false, true}) {
                const auto& edge = edges[ending ? 1 : 0];
                // Only border edges are followed to a line; interior edges are skipped.
                if (!mesh.is_edge_on_border(edge))
                    continue;
                const auto other = ending ? mesh.previous_polygon_vertex(around)
                                          : mesh.next_polygon_vertex(around);
                const index_t u2 =
                    section.unique_vertex({surface.id(), mesh.polygon_vertex(other)});
                // Only the first mesh edge each line has between u1 and u2 is passed to the grid.
                for (const auto& [line_id, line_edges] :
                     line_component_mesh_edges(section, {u1, u2})) {
                    const auto& line = section.line(line_id);
                    // Other lines were never added to this grid as discontinuities, so the grid
                    // has no duplicate for them.
                    if (!section.is_boundary(line, surface) &&
                        !section.is_internal(line, surface)) {
                        continue;
                    }
                    // The grid indexes discontinuity vertices by the line's own mesh, so the
                    // line's vertex at u1 is looked up here.
                    for (const auto& entry : section.component_mesh_vertices(u1)) {
                        if (entry.component_id != line_id)
                            continue;
                        const auto duplicate = grid->discontinuity_vertex_duplicate(
                            cell, line_id, entry.vertex, line_edges[0], ending);
                        // A duplicate that is inactive in this cell holds no field, so the search
                        // goes on.
                        if (duplicate &&
                            grid->is_cell_duplicate_active(cell, *duplicate)) {
                            return duplicate;
                        }
                    }
                }
            }
        }
        return absl::nullopt;
    }

    const Section& section;
    const Surface<2>& surface;
    const TriangulatedSurface<2>& mesh;
    ImplicitDataManager<2> data;
    // Null until initialize_cut_grid has succeeded. grid() checks this, but
    // mesh_vertex_cell_duplicate and assign_mesh_vertex_values dereference it directly, so they
    // must not be called before.
    std::unique_ptr<CutSurfaceGrid> grid;
    // Data points below this index were already checked against the
    // surface's internal lines.
    index_t nb_checked_data_points{0};
};

CrossSectionSurfaceImpliciter::CrossSectionSurfaceImpliciter(const Section& section,
                                                             const Surface<2>& surface)
    : impl_(std::make_unique<Impl>(section, surface)) {}

CrossSectionSurfaceImpliciter::CrossSectionSurfaceImpliciter(
    CrossSectionSurfaceImpliciter&& other) = default;

CrossSectionSurfaceImpliciter::~CrossSectionSurfaceImpliciter() = default;

ImplicitDataManager<2>& CrossSectionSurfaceImpliciter::data() {
    return impl_->data;
}

const ImplicitDataManager<2>& CrossSectionSurfaceImpliciter::data() const {
    return impl_->data;
}

CutSurfaceGrid& CrossSectionSurfaceImpliciter::grid() {
    if (!impl_->grid) {
        throw QuarzelException(
            "[CrossSectionSurfaceImpliciter::grid] The cut grid is not initialised.");
    }
    return *impl_->grid;
}

const Surface<2>& CrossSectionSurfaceImpliciter::surface() const {
    return impl_->surface;
}

void CrossSectionSurfaceImpliciter::check_has_data_points() const {
    impl_->check_has_data_points();
}

bool CrossSectionSurfaceImpliciter::initialize_cut_grid() {
    // A second call keeps the first grid: data added since then does not resize it.
    if (impl_->grid)
        return false;
    // The grid is built in a local and moved in only at the end. If anything below throws,
    // impl_->grid stays null and a later call starts over.
    auto grid = std::make_unique<CutSurfaceGrid>(impl_->build_grid());
    const auto& section = impl_->section;
    // All cuts go in before the outside is inactivated, and nodes are indexed last, so each step
    // works on the grid the previous one left.
    for (const auto& line : section.boundaries(impl_->surface)) {
        grid->add_discontinuity(dynamic_cast<const EdgedCurve<2>&>(line.mesh()));
    }
    for (const auto& line : section.internal_lines(impl_->surface)) {
        grid->add_discontinuity(dynamic_cast<const EdgedCurve<2>&>(line.mesh()));
    }
    grid->inactivate_grid_outside_domain();
    grid->compute_grid_nodes_indexation();
    impl_->grid = std::move(grid);
    return true;
}

void CrossSectionSurfaceImpliciter::warn_data_points_on_internal_lines() {
    auto& impl = *impl_;
    // Only points added since the last call are tested, over [first, end). The counter moves
    // before the early return, so an empty range also counts as checked.
    const index_t first = impl.nb_checked_data_points;
    const index_t end = impl.data.nb_data_points();
    impl.nb_checked_data_points = end;
    if (first == end)
        return;
    for (const auto& line : impl.section.internal_lines(impl.surface)) {
        const auto& curve = dynamic_cast<const EdgedCurve<2>&>(line.mesh());
        // A point outside the line's box cannot lie on the line, so the per-edge tests are skipped
        // for it.
        const auto box = curve.bounding_box();
        for (index_t p = first; p < end; ++p) {
            const auto& point = impl.data.data_point_position(p);
            if (!box.contains(point))
                continue;
            for (index_t e = 0; e < curve.nb_edges(); ++e) {
                const Segment<2> segment{curve.point(curve.edge_vertex({e, 0})),
                                         curve.point(curve.edge_vertex({e, 1}))};
                BoundingBox<2> edge_box;
                edge_box.add_point(segment.vertex(0));
                edge_box.add_point(segment.vertex(1));
                // The same box prefilter is applied per edge before the exact test; any position
                // other than outside counts as lying on the line.
                if (!edge_box.contains(point) ||
                    point_segment_position(point, segment) == Position::outside) {
                    continue;
                }
                Logger::warn("[CrossSectionImpliciter::build] Data point ", p, " (",
                             absl::StrFormat("%.17g %.17g", point.value(0),
                                             point.value(1)),
                             ") of surface \"", impl.surface.name(), "\" lies exactly on "
                             "line \"", line.name(), "\" (", line.id().string(),
                             ") inside the surface: it constrains only one side of it.");
                // This leaves only the edge loop, so there is one warning per point and line: a
                // point lying on two internal lines is reported twice.
                break;
            }
        }
    }
}

void CrossSectionSurfaceImpliciter::warn_ignored_data_points(index_t nb_ignored) const {
    if (nb_ignored == 0)
        return;
    Logger::warn("[CrossSectionImpliciter::build] ", nb_ignored, " data point",
                 nb_ignored == 1 ? "" : "s", " of surface \"", impl_->surface.name(),
                 "\" (", impl_->surface.id().string(),
                 ") lie outside every active cell of its grid and were ignored.");
}

absl::optional<index_t> CrossSectionSurfaceImpliciter::mesh_vertex_cell_duplicate(
    const CellIndices<2>& cell, index_t vertex, const Point<2>& point) const {
    // Candidate duplicates of the cell holding the point; an empty list means the point is in no
    // duplicate.
    const auto duplicates = impl_->grid->cell_duplicate_index(cell, point);
    if (duplicates.empty())
        return absl::nullopt;
    const auto& mesh = impl_->mesh;
    // Interior vertices keep the first candidate.
    if (!mesh.is_vertex_on_border(vertex))
        return duplicates[0];
    const auto& section = impl_->section;
    const index_t unique = section.unique_vertex({impl_->surface.id(), vertex});
    // A vertex the section does not map has no other copy to tell apart.
    if (unique == NO_ID)
        return duplicates[0];
    // The vertex is split when its unique vertex also maps to another vertex of this same surface
    // mesh. For example, copies 12 and 40 share one unique vertex, so the point alone cannot tell
    // which side copy 12 is on.
    bool split = false;
    for (const auto& entry : section.component_mesh_vertices(unique)) {
        split = split ||
                (entry.component_id == impl_->surface.id() && entry.vertex != vertex);
    }
    if (!split)
        return duplicates[0];
    // May return nullopt, in which case the caller moves on to the next cell holding the point.
    return impl_->split_side_duplicate(cell, vertex);
}

void CrossSectionSurfaceImpliciter::assign_mesh_vertex_values() {
    const auto& mesh = impl_->mesh;
    const auto& grid = *impl_->grid;
    // Reads the solved values stored on the grid's nodes.
    const CutGridScalarFunction<2> field(grid);
    const auto name = ImplicitCrossSection::implicit_attribute_name;
    auto attribute = mesh.vertex_attribute_manager()
                         .find_or_create_attribute<VariableAttribute, double>(
                             name, 0.0, {true, false});
    std::vector<index_t> without_value;
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        const auto& point = mesh.point(v);
        bool valued = false;
        // Cells holding the point are tried in order, and the first active one with a duplicate on
        // the vertex's side gives the value. A vertex on a shared cell face is therefore read from
        // one cell only.
        for (const auto& cell : grid.cells(point)) {
            if (!grid.is_cell_active(cell))
                continue;
            const auto duplicate = mesh_vertex_cell_duplicate(cell, v, point);
            if (!duplicate)
                continue;
            const auto value = field.value(point, cell, *duplicate);
            // An empty value here is logged at debug level. The throw from value() then ends the
            // whole assignment, leaving later vertices unset.
            if (!value) {
                Logger::debug(
                    "mesh_point", " = ",
                    absl::StrFormat("%.15g %.15g", point.value(0), point.value(1)));
                Logger::debug("duplicate_id.value()", " = ", *duplicate);
                Logger::debug("computation_grid_->is_cell_active( containing_cell )",
                              " = ", grid.is_cell_active(cell) ? 1 : 0);
                Logger::debug(
                    "computation_grid_->is_cell_duplicate_active( containing_cell, "
                    "duplicate_id.value() )",
                    " = ", grid.is_cell_duplicate_active(cell, *duplicate) ? 1 : 0);
                value.value();  // raises the bad-access error
            }
            attribute->set_value(v, *value);
            valued = true;
            break;
        }
        if (!valued)
            without_value.push_back(v);
    }
    // Extrapolation runs only when some vertex went unvalued, and fills just those vertices of the
    // same attribute.
    if (!without_value.empty()) {
        extrapolate_surface_mesh_scalar_function<2>(mesh, name, without_value);
    }
}

}  // namespace detail
}  // namespace lithra
