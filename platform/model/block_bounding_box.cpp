/*
 * Returns the box of a block's own mesh when it has vertices, otherwise the union of its boundary
 * surface mesh boxes, after checking that the model holds the block.
 */
#include "platform/model/block_bounding_box.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {

BoundingBox<3> block_bounding_box(const BRep& brep, const Block<3>& block) {
    if (!brep.has_block(block.id())) {
        throw QuarzelException("[block_bounding_box] The model has no block with uuid ",
                               block.id().string(), ".");
    }
    // The block is fetched again by uuid so that the mesh read is the model's own rather than the
    // argument's.
    const auto& mesh = brep.block(block.id()).mesh();
    if (mesh.nb_vertices() != 0)
        return mesh.bounding_box();
    BoundingBox<3> box;
    for (const auto& surface : brep.boundaries(block))
        box.add_box(surface.mesh().bounding_box());
    return box;
}

}  // namespace lithra
