// scalar_function_storage.h: how the solvers read a starting field from, and
// write their result to, grid-vertex attributes.
#pragma once

#include <vector>

#include <absl/strings/string_view.h>
#include <absl/types/span.h>

#include "platform/mesh/grid.h"
#include "platform/numerics/detail/curvature_solver.h"

namespace lithra {
namespace detail {

// read_grid_vertex_values copies the double grid-vertex attribute `name`;
// throws QuarzelException ("[operation] ...") when it is missing or the grid
// does not have nb_vertices vertices.
template <index_t dimension>
std::vector<double> read_grid_vertex_values(const Grid<dimension>& grid,
                                            absl::string_view name, index_t nb_vertices,
                                            const char* operation);

// write_grid_vertex_values stores one value per grid vertex as the double
// attribute `name` (created with NaN as default when absent).
template <index_t dimension>
void write_grid_vertex_values(const Grid<dimension>& grid, absl::string_view name,
                              absl::Span<const double> values);

// log_ignored_data_points writes one debug line when data points were ignored.
void log_ignored_data_points(const CurvatureSolveReport& report, const char* solver);

}  // namespace detail
}  // namespace lithra
