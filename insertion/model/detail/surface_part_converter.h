// surface_part_converter.h: the last step of a model-inserter selection: a
// surface part, still in stratigraphic coordinates, is mapped into its
// block's xyz space.
//
//   detail::convert_surface_part_to_xyz(state, block, part);
//   part.mesh->point(v);      // now xyz; the stratigraphic point is kept in the
//                             // implicit and stratigraphic-location attributes
//
// Every part vertex is located in the block's tetrahedral mesh seen in
// stratigraphic coordinates: the vertices where the part meets one of its
// block's surfaces on the block-mesh facet carrying that surface's
// triangle, the others by walking tetrahedron by tetrahedron along the
// segment from an already located neighbour. Diagonals of pairs of
// triangles that one block tetrahedron maps alike are then swapped towards
// better shapes, which leaves the converted surface as it is (see
// surface_part_swaps.h). The model then maps each stratigraphic point into
// xyz in its tetrahedron.
//
// During the conversion the block mesh carries the temporary vertex attribute
// "lithra_stratigraphic_coordinates_point" (removed afterwards, kept if the
// conversion throws). Failures are QuarzelExceptions:
// "[convert_surface_part_to_xyz] ..." for an intersection with a mesh the
// inserter does not know, a part that cannot be seeded, or a vertex no walk
// reached; "[find_next_facet] ..." for a walk leaving the block mesh or
// finding no next location; "Should have been able to find a containing
// facet" and "Should not have a SolidPath with no tetrahedron_id".
#pragma once

#include "insertion/model/detail/surface_part_stitcher.h"

namespace lithra {
namespace detail {

void convert_surface_part_to_xyz(const ModelInserterState& state, const Block<3>& block,
                                 SurfacePart& part);

}  // namespace detail
}  // namespace lithra
