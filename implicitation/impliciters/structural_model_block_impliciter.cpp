#include "implicitation/impliciters/structural_model_block_impliciter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "implicitation/core/implicit_data_manager.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/conversion/solid_brep_conversion.h"
#include "platform/explicit/smallest_acceptable_or_median_distance.h"
#include "platform/geometry/nn_search.h"
#include "platform/geosciences/implicit_structural_model_builder.h"
#include "platform/mesh/grid_builder.h"
#include "platform/mesh/grid_conversion.h"
#include "platform/numerics/computation_grid.h"
#include "platform/numerics/detail/curvature_solver.h"
#include "platform/numerics/fdm_curvature_minimization.h"

namespace lithra {
namespace detail {
namespace {

constexpr index_t MAXIMUM_NB_CELLS = 10000000;

}  // namespace

class StructuralModelBlockImpliciter::Impl {
public:
    explicit Impl(BoundingBox<3> block_box) : box(std::move(block_box)) {}

    // initialize_grid builds the grid the first time (true); later calls
    // keep it (false).
    bool initialize_grid() {
        if (grid)
            return false;
        if (data.nb_data_points() == 0) {
            // The cell size comes from the data spacing: with no point there
            // is nothing to size the grid by (and nothing to fit).
            throw QuarzelException(
                "[StructuralModelBlockImpliciter::build_block_mesh] The block has no "
                "data "
                "point: its grid cannot be sized.");
        }
        std::vector<Point<3>> positions;
        positions.reserve(data.nb_data_points());
        for (index_t p = 0; p < data.nb_data_points(); ++p)
            positions.push_back(data.data_point_position(p));
        const NNSearch<3> search{std::move(positions)};
        const double length = smallest_acceptable_or_median_distance<3>(box, search);
        auto spaced = build_grid_from_bbox_target_length_and_maximum_cell_number<3>(
            box, length, MAXIMUM_NB_CELLS);
        if (lattice)
            grid = lattice_grid(length, spaced.nb_cells());
        if (!grid)
            grid = std::make_unique<ComputationGrid<3>>(std::move(spaced));
        return true;
    }

    // lattice_grid: the lattice, its cells merged by the divisor of their
    // count that brings them nearest to `length` where they are shorter
    // than it (never split: the field is read back linearly on the
    // lattice, so fitting the data on the lattice itself fits what is read,
    // where a finer grid fits details the lattice then loses), or null when
    // that grid would hold more than twice `nb_spaced_cells` (the grid the
    // length alone gives) or more than the cell cap: a lattice of cells much
    // finer than the data spacing that no divisor merges is not worth a
    // solve many times as large (and its cells being finer than the
    // spacing's grid, the mesh loses little reading that grid).
    std::unique_ptr<ComputationGrid<3>> lattice_grid(double length,
                                                     index_t nb_spaced_cells) const {
        std::array<index_t, 3> cells{};
        std::array<double, 3> lengths{};
        std::uint64_t nb_cells = 1;
        const auto distance = [&](double candidate) {
            return std::abs(std::log(candidate / length));
        };
        for (local_index_t axis = 0; axis < 3; ++axis) {
            const index_t count = lattice->nb_cells_in_direction(axis);
            const double cell = lattice->cell_length_in_direction(axis);
            cells[axis] = count;
            lengths[axis] = cell;
            for (index_t factor = 2; factor <= count && (factor - 1) * cell < 2 * length;
                 ++factor) {
                if (count % factor == 0 && distance(factor * cell) < distance(lengths[axis])) {
                    cells[axis] = count / factor;
                    lengths[axis] = cell * factor;
                }
            }
            nb_cells *= cells[axis];
        }
        if (nb_cells > MAXIMUM_NB_CELLS || nb_cells > 2 * std::uint64_t{nb_spaced_cells})
            return nullptr;
        // The grid spans the box: the last grid line is raised by the last
        // bits of rounding where the lattice's or the split cells' lengths
        // fall short of it, so that every vertex of the mesh lies in a cell.
        for (local_index_t axis = 0; axis < 3; ++axis) {
            while (lattice->origin().value(axis) +
                       static_cast<double>(cells[axis]) * lengths[axis] <
                   box.max().value(axis)) {
                lengths[axis] = std::nextafter(lengths[axis], HUGE_VAL);
            }
        }
        return std::make_unique<ComputationGrid<3>>(lattice->origin(), cells, lengths);
    }

    std::unique_ptr<TetrahedralSolid<3>> build_block_mesh() {
        solve_field();
        return convert_grid_into_tetrahedral_solid(*grid);
    }

    void solve_field() {
        initialize_grid();
        const auto name = ImplicitStructuralModel::implicit_attribute_name;
        {
            FDMCurvatureMinimization<3> solver{*grid, data};
            solver.set_smoothing(smoothing);
            // A grid kept from a solve that failed holds no field to start from.
            if (grid->grid_vertex_attribute_manager().attribute_exists(name))
                solver.use_scalar_function_preconditioning(*grid, name);
            solver.compute_scalar_function(name);
            report = std::make_unique<CurvatureSolveReport>(solver.last_report());
        }
    }

    // field_value interpolates the last field trilinearly in the grid cell
    // holding the point (the nearest cell for a point off the grid).
    double field_value(const Point<3>& point) const {
        if (!grid) {
            throw QuarzelException(
                "[StructuralModelBlockImpliciter::field_value] The block field has not "
                "been computed.");
        }
        const auto field = grid->grid_vertex_attribute_manager().find_attribute<double>(
            ImplicitStructuralModel::implicit_attribute_name);
        CellIndices<3> cell;
        std::array<double, 3> local;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            const double length = grid->cell_length_in_direction(axis);
            const double last = grid->nb_cells_in_direction(axis) - 1;
            const double offset = point.value(axis) - grid->origin().value(axis);
            const double index = std::min(std::max(std::floor(offset / length), 0.0), last);
            cell[axis] = static_cast<index_t>(index);
            const double low = grid->grid_line_position(axis, cell[axis]);
            const double high = grid->grid_line_position(axis, cell[axis] + 1);
            local[axis] =
                std::min(std::max((point.value(axis) - low) / (high - low), 0.0), 1.0);
        }
        double value = 0;
        for (local_index_t corner = 0; corner < 8; ++corner) {
            const auto vertex = grid->cell_vertex_indices(cell, corner);
            double weight = 1;
            for (local_index_t axis = 0; axis < 3; ++axis) {
                weight *= vertex[axis] == cell[axis] ? 1 - local[axis] : local[axis];
            }
            // Skipping zero weights keeps a grid vertex's own value exact even
            // beside a vertex without value.
            if (weight != 0)
                value += weight * field->value(grid->vertex_index(vertex));
        }
        return value;
    }

    std::optional<double> node_value(const Point<3>& point) const {
        if (!grid)
            return std::nullopt;
        const auto name = ImplicitStructuralModel::implicit_attribute_name;
        if (!grid->grid_vertex_attribute_manager().attribute_exists(name))
            return std::nullopt;
        VertexIndices<3> vertex;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            const double line = std::round((point.value(axis) - grid->origin().value(axis)) /
                                           grid->cell_length_in_direction(axis));
            if (!(line >= 0) || line > grid->nb_cells_in_direction(axis))
                return std::nullopt;
            vertex[axis] = static_cast<index_t>(line);
            if (grid->grid_line_position(axis, vertex[axis]) != point.value(axis))
                return std::nullopt;
        }
        return grid->grid_vertex_attribute_manager().find_attribute<double>(name)->value(
            grid->vertex_index(vertex));
    }

    BoundingBox<3> box;
    ImplicitDataManager<3> data;
    std::unique_ptr<ComputationGrid<3>> grid;
    std::optional<double> smoothing;
    std::unique_ptr<CurvatureSolveReport> report;
    std::optional<LightRegularGrid<3>> lattice;
};

StructuralModelBlockImpliciter::StructuralModelBlockImpliciter(BoundingBox<3> box)
    : impl_(std::make_unique<Impl>(std::move(box))) {}

StructuralModelBlockImpliciter::StructuralModelBlockImpliciter(
    StructuralModelBlockImpliciter&& other) = default;

StructuralModelBlockImpliciter::~StructuralModelBlockImpliciter() = default;

void StructuralModelBlockImpliciter::set_horizon_implicit_value(const Horizon<3>& horizon,
                                                                double value) {
    impl_->data.set_data_value(horizon.id(), value);
}

void StructuralModelBlockImpliciter::add_horizon_data_pointset(const Horizon<3>& horizon,
                                                               const PointSet<3>& points,
                                                               double weight) {
    impl_->data.add_data_pointset(horizon.id(), points, weight);
}

void StructuralModelBlockImpliciter::align_grid_with(const LightRegularGrid<3>& lattice) {
    if (impl_->grid)
        return;
    impl_->lattice.emplace(lattice.origin(),
                           std::array<index_t, 3>{lattice.nb_cells_in_direction(0),
                                                  lattice.nb_cells_in_direction(1),
                                                  lattice.nb_cells_in_direction(2)},
                           std::array<double, 3>{lattice.cell_length_in_direction(0),
                                                 lattice.cell_length_in_direction(1),
                                                 lattice.cell_length_in_direction(2)});
}

void StructuralModelBlockImpliciter::add_orientation_pointset(
    const PointSet<3>& points, absl::Span<const Vector<3>> normals, double weight) {
    impl_->data.add_orientation_pointset(points, normals, weight);
}

void StructuralModelBlockImpliciter::set_smoothing(std::optional<double> smoothing) {
    impl_->smoothing = smoothing;
}

const CurvatureSolveReport* StructuralModelBlockImpliciter::last_report() const {
    return impl_->report.get();
}

index_t StructuralModelBlockImpliciter::nb_data_points() const {
    return impl_->data.nb_data_points();
}

double StructuralModelBlockImpliciter::field_value(const Point<3>& point) const {
    return impl_->field_value(point);
}

std::optional<double> StructuralModelBlockImpliciter::node_value(
    const Point<3>& point) const {
    return impl_->node_value(point);
}

std::unique_ptr<TetrahedralSolid<3>> StructuralModelBlockImpliciter::build_block_mesh() {
    return impl_->build_block_mesh();
}

ImplicitStructuralModel StructuralModelBlockImpliciter::build_implicit_model(
    const HorizonsStack<3>& stack) {
    // The solid is not needed afterwards: it becomes the block mesh itself.
    auto converted = convert_solid_into_brep_from_adjacencies(
        std::unique_ptr<SolidMesh<3>>{build_block_mesh()});
    ImplicitStructuralModel model{StructuralModel{std::move(std::get<0>(converted))}};
    ImplicitStructuralModelBuilder builder{model};

    ModelMapping<BijectiveMapping<uuid, uuid>> identity;
    auto& horizons = identity.mapping(Horizon<3>::component_type_static());
    for (const auto& horizon : stack.horizons())
        horizons.map(horizon.id(), horizon.id());
    auto& units = identity.mapping(StratigraphicUnit<3>::component_type_static());
    for (const auto& unit : stack.stratigraphic_units())
        units.map(unit.id(), unit.id());
    builder.horizons_stack_builder().copy(identity, stack);

    for (const auto& horizon : stack.horizons()) {
        builder.set_horizon_implicit_value(
            model.horizons_stack().horizon(horizon.id()),
            impl_->data.data_value_from_uuid(horizon.id()));
    }
    return model;
}

}  // namespace detail
}  // namespace lithra
