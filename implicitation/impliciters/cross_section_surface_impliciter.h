// cross_section_surface_impliciter.h: the worker behind one surface of a
// cross-section: its data points, the cut grid its field is solved on, and
// writing that field on the surface's mesh vertices.
//
//   detail::CrossSectionSurfaceImpliciter worker(section, surface);
//   worker.data().add_data_pointset(horizon_id, points, 1.0);
//   bool fresh = worker.initialize_cut_grid();
//   ...solve on worker.grid()...
//   worker.assign_mesh_vertex_values();
//
// The grid covers the surface mesh's box grown by 1% of its diagonal on each
// side, with cells sized by the data points' median spacing, never longer
// than a quarter of either side of the mesh box, at most 10,000,000 cells;
// it is cut along every boundary line then every internal line of the
// surface, and what lies outside the boundary is inactive. A mesh vertex
// takes the field of the first active grid cell holding it, inside the cell
// duplicate on its side; where the mesh is split along a line (a fault
// ending inside the surface), the side is read from the border edges at the
// vertex. Vertices that get no value from the grid are extrapolated from
// their neighbours.
#pragma once

#include <memory>

#include <absl/types/optional.h>

#include "implicitation/core/implicit_data_manager.h"
#include "implicitation/cut_grid/cut_surface_grid.h"
#include "platform/model/section.h"
#include "platform/model/surface.h"

namespace lithra {
namespace detail {

class CrossSectionSurfaceImpliciter {
public:
    // Throws std::bad_cast when the surface's mesh is not a TriangulatedSurface<2>.
    CrossSectionSurfaceImpliciter(const Section& section, const Surface<2>& surface);
    CrossSectionSurfaceImpliciter(CrossSectionSurfaceImpliciter&& other);
    ~CrossSectionSurfaceImpliciter();

    ImplicitDataManager<2>& data();
    const ImplicitDataManager<2>& data() const;
    // grid throws QuarzelException before initialize_cut_grid.
    CutSurfaceGrid& grid();
    const Surface<2>& surface() const;
    // check_has_data_points throws QuarzelException, naming the surface, when
    // it holds no data point: its grid could not be sized, nor its values set
    // (orientation points give neither).
    void check_has_data_points() const;

    // initialize_cut_grid builds the grid the first time (true); later calls
    // keep it (false). Throws QuarzelException when the surface has no data
    // point: its grid could not be sized.
    bool initialize_cut_grid();
    // assign_mesh_vertex_values writes the field stored on the grid under the
    // implicit attribute name on the mesh vertices (same attribute name).
    void assign_mesh_vertex_values();
    // warn_data_points_on_internal_lines logs one warning per data point,
    // added since the last call, that lies exactly on an internal line of
    // the surface (exact test): such a point constrains only the side the
    // grid lists first.
    void warn_data_points_on_internal_lines();
    // warn_ignored_data_points logs one warning, naming the surface, when a
    // solve ignored nb_ignored data points (outside every active cell).
    void warn_ignored_data_points(index_t nb_ignored) const;
    // mesh_vertex_cell_duplicate: the duplicate of an active cell on the side
    // of mesh vertex `vertex` at `point`, if any.
    absl::optional<index_t> mesh_vertex_cell_duplicate(const CellIndices<2>& cell,
                                                       index_t vertex,
                                                       const Point<2>& point) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace detail
}  // namespace lithra
