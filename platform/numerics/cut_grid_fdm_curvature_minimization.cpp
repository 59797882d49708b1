/*
 * Turns the cut grid and the data manager into the element and value-node problem that the cut
 * curvature solver takes, runs that solver, and writes its values back onto the grid. Impl holds
 * the grid and the data by reference, together with the state kept between calls: the warm-start
 * values from use_scalar_function_preconditioning, the options changed by set_smoothing, and the
 * report of the last solve. compute_scalar_function rebuilds the problem on every call, so it sees
 * changes to cell activity and to the data made since construction. Preconditioning and smoothing
 * must be set before a solve to affect it, and they stay in force for every later solve.
 */
#include "platform/numerics/cut_grid_fdm_curvature_minimization.h"

#include <absl/container/flat_hash_map.h>

#include <cmath>

#include "platform/numerics/detail/curvature_solver.h"
#include "platform/numerics/detail/orientation_gradients.h"
#include "platform/numerics/detail/scalar_function_storage.h"

namespace lithra {

class CutGridFDMCurvatureMinimization<2>::Impl {
public:
    Impl(CutGrid<2>& cut_grid, const DataConstraintsManager<2>& data_manager)
        : grid(cut_grid), data(data_manager) {}

    // The grid seen as elements (active duplicates of active cells) over
    // value nodes; nodes of no element sit at vertex 0 and stay unknowns of
    // nothing.
    detail::CutCurvatureProblem problem() const {
        detail::CutCurvatureProblem problem;
        problem.origin = grid.origin();
        for (local_index_t axis = 0; axis < 2; ++axis) {
            problem.nb_cells[axis] = grid.nb_cells_in_direction(axis);
            problem.cell_lengths[axis] = grid.cell_length_in_direction(axis);
        }
        problem.value_node_vertices.assign(grid.nb_value_nodes(), 0);
        // Keys are (linear cell index, duplicate) and values are positions in problem.elements, so
        // a data point found by cell and duplicate can be mapped to its element.
        absl::flat_hash_map<std::pair<index_t, index_t>, index_t> element_of_duplicate;
        for (index_t c = 0; c < grid.nb_cells(); ++c) {
            const auto cell = grid.cell_indices(c);
            if (!grid.is_cell_active(cell))
                continue;
            for (index_t d = 0; d < grid.nb_cell_duplicates(cell); ++d) {
                if (!grid.is_cell_duplicate_active(cell, d))
                    continue;
                detail::CutElement element;
                element.cell = cell;
                bool complete = true;
                for (local_index_t q = 0; q < 4; ++q) {
                    const auto node = grid.value_node_in_cut_grid(cell, q, d);
                    // A node index at or beyond nb_value_nodes would write past
                    // value_node_vertices, so it is treated as missing, the same as an empty one.
                    if (!node || *node >= grid.nb_value_nodes()) {
                        complete = false;
                        break;
                    }
                    element.value_nodes[q] = *node;
                    // A node shared by several elements is written once for each of them. The
                    // solver later throws if any element's corner node does not sit at that
                    // corner's vertex.
                    problem.value_node_vertices[*node] =
                        grid.vertex_index(grid.cell_vertex_indices(cell, q));
                }
                // An active duplicate with a missing corner stops the whole build; it is not
                // silently dropped.
                if (!complete) {
                    throw QuarzelException(
                        "[CutGridFDMCurvatureMinimization::compute_scalar_function] "
                        "Duplicate ",
                        d, " of cell ", c, " is active but a corner has no value node.");
                }
                element_of_duplicate.emplace(std::make_pair(c, d),
                                             problem.elements.size());
                problem.elements.push_back(element);
            }
        }
        // Tries the grid's cells that contain the position, in the grid's order, skipping inactive
        // cells and cells with no duplicate holding the point; the first match wins. NO_ID makes
        // the solver ignore the point and count it.
        const auto element_of = [&](const Point<2>& position) {
            for (const auto& cell : grid.cells(position)) {
                if (!grid.is_cell_active(cell))
                    continue;
                const auto duplicates = grid.cell_duplicate_index(cell, position);
                if (duplicates.empty())
                    continue;
                // Only the first duplicate listed for the point is looked up. If that duplicate is
                // inactive it has no element, so the search moves on to the next cell rather than
                // to later duplicates.
                const auto found = element_of_duplicate.find(
                    std::make_pair(grid.cell_index(cell), duplicates[0]));
                if (found != element_of_duplicate.end())
                    return found->second;
            }
            return NO_ID;
        };
        problem.data_points.reserve(data.nb_data_points());
        for (index_t p = 0; p < data.nb_data_points(); ++p) {
            const auto& position = data.data_point_position(p);
            const index_t element = element_of(position);
            problem.data_points.push_back(
                {position, data.data_point_value(p), data.data_point_weight(p), element});
        }
        // Orientation points enter as gradient samples and are located in the same way as the data
        // points.
        for (const auto& gradient : detail::orientation_gradients<2>(data)) {
            problem.gradient_points.push_back({gradient.position, gradient.gradient,
                                               gradient.weight,
                                               element_of(gradient.position)});
        }
        return problem;
    }

    CutGrid<2>& grid;
    const DataConstraintsManager<2>& data;
    std::vector<double> initial_values;
    detail::CurvatureSolverOptions options;
    detail::CurvatureSolveReport report;
};

CutGridFDMCurvatureMinimization<2>::CutGridFDMCurvatureMinimization(
    CutGrid<2>& grid, const DataConstraintsManager<2>& data)
    : impl_(std::make_unique<Impl>(grid, data)) {}

CutGridFDMCurvatureMinimization<2>::~CutGridFDMCurvatureMinimization() = default;

void CutGridFDMCurvatureMinimization<2>::use_scalar_function_preconditioning(
    const CutGrid<2>& grid, absl::string_view name) {
    // Compared by address: a distinct grid is refused even if it is equal, because the node
    // indices used below belong to this grid.
    if (&grid != &impl_->grid) {
        throw QuarzelException(
            "[CutGridFDMCurvatureMinimization::use_scalar_function_preconditioning] A "
            "cut grid "
            "can only start from a field stored on itself.");
    }
    const auto vertex_values = detail::read_grid_vertex_values<2>(
        grid, name, grid.nb_grid_vertices(),
        "CutGridFDMCurvatureMinimization::use_scalar_function_preconditioning");
    // Value nodes that neither loop reaches start at 0.
    std::vector<double> initial(grid.nb_value_nodes());
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        if (const auto node =
                grid.value_node_from_grid_vertex_indices(grid.vertex_indices(v))) {
            initial[*node] = vertex_values[v];
        }
    }
    // Value nodes from nb_grid_value_nodes upwards are not the vertices' own nodes, so no vertex
    // attribute holds them; they start from the values currently stored on the grid.
    for (index_t node = grid.nb_grid_value_nodes(); node < grid.nb_value_nodes();
         ++node) {
        initial[node] = grid.get_node_value(node);
    }
    impl_->initial_values = std::move(initial);
}

void CutGridFDMCurvatureMinimization<2>::compute_scalar_function(absl::string_view name) {
    auto& grid = impl_->grid;
    // The cache is created on first use and lives on the grid, so it outlasts this solver and can
    // serve a later one on the same grid.
    if (grid.solve_cache_ == nullptr)
        grid.solve_cache_ = std::make_unique<detail::CutSolveCache>();
    auto solution = detail::solve_cut_curvature_problem(
        impl_->problem(), impl_->options, impl_->initial_values, grid.solve_cache_.get());
    impl_->report = solution.report;
    detail::log_ignored_data_points(solution.report, "CutGridFDMCurvatureMinimization");
    detail::warn_if_unconverged(solution.report, "CutGridFDMCurvatureMinimization");
    // Every value node is overwritten, with NaN wherever the solver left a node out of the system.
    for (index_t node = 0; node < grid.nb_value_nodes(); ++node) {
        grid.set_node_value(node, solution.values[node]);
    }
    // Vertices without a value node of their own keep NaN in the attribute.
    std::vector<double> vertex_values(grid.nb_grid_vertices(),
                                      std::numeric_limits<double>::quiet_NaN());
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        if (const auto node =
                grid.value_node_from_grid_vertex_indices(grid.vertex_indices(v))) {
            vertex_values[v] = solution.values[*node];
        }
    }
    detail::write_grid_vertex_values<2>(grid, name, vertex_values);
}

void CutGridFDMCurvatureMinimization<2>::set_smoothing(std::optional<double> smoothing) {
    // Because the comparison is negated, NaN is rejected too. An empty value passes through
    // unchecked.
    if (smoothing && (!(*smoothing > 0) || !std::isfinite(*smoothing))) {
        throw QuarzelException(
            "[CutGridFDMCurvatureMinimization::set_smoothing] The smoothing must be "
            "positive and finite.");
    }
    impl_->options.smoothing = smoothing;
}

const detail::CurvatureSolveReport& CutGridFDMCurvatureMinimization<2>::last_report()
    const {
    // Before the first solve this is the default-constructed report.
    return impl_->report;
}

}  // namespace lithra
