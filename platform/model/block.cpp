/*
 * Builds each block as a meshed component holding a fresh, empty TetrahedralSolid typed "Block";
 * only the 3D form is instantiated.
 */
#include "platform/model/block.h"

#include "platform/mesh/tetrahedral_solid.h"

namespace lithra {

template <index_t dimension>
Block<dimension>::Block(const uuid& id)
    : MeshedComponent<SolidMesh<dimension>>(id, TetrahedralSolid<dimension>::create(), "Block") {}

template class Block<3>;

}  // namespace lithra
