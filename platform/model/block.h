// block.h: Block<D>, a 3D region of a boundary representation bounded by
// surfaces; its mesh is a SolidMesh, a TetrahedralSolid when built by the
// modelers.
//
//   const Block<3>& block = brep.block(id);
//   block.id();                  // the component's uuid, also block.mesh().id()
//   block.mesh().nb_polyhedra(); // 0 for a block not meshed yet
//
// Created, named and meshed only through the builder of the owning model
// (BRepBuilder); see component.h. A new block has an empty TetrahedralSolid
// mesh. Blocks exist in 3D only.
#pragma once

#include <memory>

#include "platform/mesh/solid_mesh.h"
#include "platform/model/component.h"
#include "platform/model/component_type.h"

namespace lithra {

template <index_t dimension>
class Block final : public MeshedComponent<SolidMesh<dimension>> {
    static_assert(dimension == 3, "blocks are 3D");

public:
    static ComponentType component_type_static() { return ComponentType{"Block"}; }

private:
    friend struct detail::ComponentModifier;
    explicit Block(const uuid& id);
};

using Block3D = Block<3>;

}  // namespace lithra
