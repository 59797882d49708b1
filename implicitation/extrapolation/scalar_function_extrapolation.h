// scalar_function_extrapolation.h: fills listed vertices of a double vertex
// attribute from the values of the other vertices, by propagation over the
// vertex adjacency of a mesh or grid.
//
//   // vertices 12 and 13 got no value from the solver: take them from their neighbours
//   const index_t targets[] = {12, 13};
//   detail::extrapolate_surface_mesh_scalar_function<2>(mesh, "implicit", targets);
//
// Every vertex not listed is valued and keeps its value. The listed vertices
// fall into regions (connected through listed vertices); each vertex of a
// region takes the value of the valued vertex nearest to it along edges
// through the region (its source), blended by inverse straight-line distance
// with the valued neighbours of that source:
//   value(b) = (value(c) / |bc| + sum_m value(m) / |bm|) / (1 / |bc| + sum_m 1 / |bm|).
// Rules for what is otherwise undefined:
// - Path lengths are computed smallest-first (each vertex settled once); on a
//   tie between two paths the source with the smaller vertex index wins, so
//   the result is deterministic and edges of zero length cannot loop.
// - A valued vertex next to a region only seeds that region: its neighbours
//   that lie in another region are not touched by this one.
// - A target at zero distance from its source, or from a valued neighbour of
//   it, takes that vertex's value (the first one in neighbour order).
// - A target that no valued vertex reaches (a region without valued
//   neighbour) raises a QuarzelException; values written for earlier regions
//   are then restored, so a failed call changes no value.
// Errors: the attribute must exist on the vertices (message below, nothing
// created); an index at or beyond the vertex count throws before any write;
// an attribute of that name storing something else than doubles raises the
// attribute manager's storage error.
#pragma once

#include <absl/strings/string_view.h>
#include <absl/types/span.h>

#include "platform/mesh/light_regular_grid.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {
namespace detail {

void extrapolate_solid_mesh_scalar_function(const SolidMesh<3>& mesh,
                                            absl::string_view attribute_name,
                                            absl::Span<const index_t> vertices);

template <index_t dimension>
void extrapolate_surface_mesh_scalar_function(const SurfaceMesh<dimension>& mesh,
                                              absl::string_view attribute_name,
                                              absl::Span<const index_t> vertices);

template <index_t dimension>
void extrapolate_light_regular_grid_scalar_function(
    const LightRegularGrid<dimension>& grid, absl::string_view attribute_name,
    absl::Span<const index_t> vertices);

}  // namespace detail
}  // namespace lithra
