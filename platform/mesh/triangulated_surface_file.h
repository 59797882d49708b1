// triangulated_surface_file.h: the native file format of triangulated
// surfaces, extension "qz_tsf3d" (3D) or "qz_tsf2d" (2D).
//
//   auto written = save_triangulated_surface(surface, "horizon.qz_tsf3d");
//   auto surface = load_triangulated_surface<3>("horizon.qz_tsf3d");
//
// Layout, binary, little-endian, version 1:
//   magic "QZTSF\0\0\0" (8 bytes), uint32 version, uint32 dimension,
//   uuid of the mesh (two uint64: high, low),
//   uint32 nb_vertices, then nb_vertices * dimension float64 coordinates,
//   uint32 nb_triangles, then 3 * nb_triangles uint32 vertex indices,
//   3 * nb_triangles uint32 adjacent triangles (4294967295 where none; entry
//   3t + k is across edge k, which joins local vertices k and k + 1 mod 3),
//   three attribute blocks: vertices, triangles, edges (see attribute_block.h),
//   uint32 CRC-32 of every byte before it.
// Edges are not stored: they are rebuilt from the triangles, in the same
// order, so the edge attributes find their elements again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <absl/strings/string_view.h>

#include "platform/mesh/triangulated_surface.h"

namespace lithra {

// save_triangulated_surface writes the surface to filename (written to a
// temporary file of a fresh name in the same folder, flushed to the disk,
// then renamed, so a failed save never leaves a truncated file under that
// name) and returns the files written. Only the fields of attribute values
// are written (never padding), so saving the same surface twice gives the
// same bytes. Throws QuarzelException, writing nothing, for a surface the
// loader would refuse (a coordinate that is not finite, adjacency recorded
// on one side only), and when the file cannot be written.
template <index_t dimension>
std::vector<std::string> save_triangulated_surface(
    const TriangulatedSurface<dimension>& surface, absl::string_view filename);

// load_triangulated_surface reads a surface saved by save_triangulated_surface.
// A missing, truncated or corrupted file, a directory, one of another
// dimension or version, or one whose content is not a valid surface (a
// coordinate that is not finite, a triangle repeating a vertex, adjacency
// across an edge the two triangles do not share or recorded on one side
// only) raises a QuarzelException naming the file and the fault; no mesh is
// returned then. Loading costs O(file size), whatever the vertex valences.
template <index_t dimension>
std::unique_ptr<TriangulatedSurface<dimension>> load_triangulated_surface(
    absl::string_view filename);

}  // namespace lithra
