/*
 * Moves solver fields between grid-vertex attributes and plain vectors. read_grid_vertex_values
 * checks the vertex count, then copies a starting field out. write_grid_vertex_values stores a
 * result into an attribute that it creates when absent. log_ignored_data_points reports data
 * points that a solve skipped.
 */
#include "platform/numerics/detail/scalar_function_storage.h"

#include <limits>

#include "platform/basic/logger.h"

namespace lithra {
namespace detail {

template <index_t dimension>
std::vector<double> read_grid_vertex_values(const Grid<dimension>& grid,
                                            absl::string_view name, index_t nb_vertices,
                                            const char* operation) {
    // The size check runs before the attribute lookup, so a grid of the wrong size is reported as
    // such, with the operation name in brackets.
    if (grid.nb_grid_vertices() != nb_vertices) {
        throw QuarzelException("[", operation, "] The grid holding \"", name, "\" has ",
                               grid.nb_grid_vertices(),
                               " vertices where the solver's grid has ", nb_vertices,
                               ".");
    }
    const auto attribute =
        grid.grid_vertex_attribute_manager().template find_attribute<double>(name);
    // One value per vertex, read in vertex order.
    std::vector<double> values(nb_vertices);
    for (index_t v = 0; v < nb_vertices; ++v)
        values[v] = attribute->value(v);
    return values;
}

template <index_t dimension>
void write_grid_vertex_values(const Grid<dimension>& grid, absl::string_view name,
                              absl::Span<const double> values) {
    // A new attribute starts as NaN on every vertex, so vertices that receive no value stay NaN.
    auto attribute =
        grid.grid_vertex_attribute_manager()
            .template find_or_create_attribute<VariableAttribute, double>(
                name, std::numeric_limits<double>::quiet_NaN(), {false, true});
    auto stored = attribute->modifiable_values();
    // Copies at most the attribute's size: extra values are dropped, and a shorter span leaves the
    // remaining vertices with their previous values.
    std::copy(values.begin(), values.begin() + std::min(values.size(), stored.size()),
              stored.begin());
}

void log_ignored_data_points(const CurvatureSolveReport& report, const char* solver) {
    // Silent when nothing was ignored; the count comes from the solve report.
    if (report.nb_ignored_data_points > 0) {
        Logger::debug("[", solver, "::compute_scalar_function] ",
                      report.nb_ignored_data_points,
                      " data points outside every active cell were ignored.");
    }
}

template std::vector<double> read_grid_vertex_values(const Grid<2>&, absl::string_view,
                                                     index_t, const char*);
template std::vector<double> read_grid_vertex_values(const Grid<3>&, absl::string_view,
                                                     index_t, const char*);
template void write_grid_vertex_values(const Grid<2>&, absl::string_view,
                                       absl::Span<const double>);
template void write_grid_vertex_values(const Grid<3>&, absl::string_view,
                                       absl::Span<const double>);

}  // namespace detail
}  // namespace lithra
