// block_bounding_box.h: the box of a block of a boundary representation,
// meshed or not.
//
//   BoundingBox<3> box = block_bounding_box(brep, brep.block(id));
//
// The box of the block mesh's vertices; for a block whose mesh has no
// vertex (not meshed yet), the box of its boundary surfaces' mesh vertices.
// Empty when neither has a vertex. Throws QuarzelException when the block is
// not a block of the model. O(number of vertices read).
#pragma once

#include "platform/geometry/bounding_box.h"
#include "platform/model/brep.h"

namespace lithra {

BoundingBox<3> block_bounding_box(const BRep& brep, const Block<3>& block);

}  // namespace lithra
