// vtk_file.h: export of meshes and grids to VTK XML files, with their
// attributes, so that results open in any standard viewer.
//
//   save_vtk(surface, "out/horizon");        // writes out/horizon.vtp
//   save_vtk(solid, "out/block.vtu");
//   save_vtk(grid, "out/field");             // writes out/field.vti
//
// Point sets, curves and surfaces go to PolyData (.vtp), solids to
// UnstructuredGrid (.vtu), regular grids to ImageData (.vti). The extension is
// appended when the name lacks it. 2D geometry gets z = 0. Vertex (grid
// vertex) attributes become point data, edge, polygon, polyhedron (cell)
// attributes cell data. Attributes of numeric types and of points are
// written; others (uuids, index records) are skipped. Arrays are stored as
// base64-encoded binary. Each function returns the files written and throws
// QuarzelException when a file cannot be written.
#pragma once

#include <string>
#include <vector>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace lithra {

template <index_t dimension>
class PointSet;
template <index_t dimension>
class EdgedCurve;
template <index_t dimension>
class SurfaceMesh;
template <index_t dimension>
class SolidMesh;
template <index_t dimension>
class Grid;

template <index_t dimension>
std::vector<std::string> save_vtk(const PointSet<dimension>& points,
                                  absl::string_view filename);
template <index_t dimension>
std::vector<std::string> save_vtk(const EdgedCurve<dimension>& curve,
                                  absl::string_view filename);
template <index_t dimension>
std::vector<std::string> save_vtk(const SurfaceMesh<dimension>& surface,
                                  absl::string_view filename);
std::vector<std::string> save_vtk(const SolidMesh<3>& solid, absl::string_view filename);
template <index_t dimension>
std::vector<std::string> save_vtk(const Grid<dimension>& grid,
                                  absl::string_view filename);

}  // namespace lithra
