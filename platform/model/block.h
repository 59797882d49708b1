// block.h: Block<D>, a 3D region of a boundary representation bounded by
// surfaces; its mesh is a SolidMesh, a TetrahedralSolid when built by the
// modelers.
//
//   const Block<3>& block = brep.block(id);
//   block.id();                  // the component's uuid, also block.mesh().id()
//   block.mesh().nb_polyhedra(); // 0 for a block not meshed yet
//
// Components are created, named and given meshes only through the builder of
// the model that owns them (BRepBuilder); what a model hands out is
// read-only. A new block has an empty TetrahedralSolid mesh and an empty
// name. Blocks exist in 3D only.
#pragma once

#include <memory>
#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/uuid.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/model/component_type.h"

namespace lithra {
namespace detail {
struct ComponentModifier;
}  // namespace detail

template <index_t dimension>
class Block {
    static_assert(dimension == 3, "blocks are 3D");

public:
    ~Block();
    // Forbids copies that would share a uuid by accident: models copy
    // components through clone().
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    static ComponentType component_type_static() { return ComponentType{"Block"}; }
    const uuid& id() const;
    absl::string_view name() const;
    const SolidMesh<dimension>& mesh() const;

private:
    friend struct detail::ComponentModifier;
    explicit Block(const uuid& id);
    void set_name(std::string name);
    // set_mesh takes the mesh over and sets its id to the component's uuid.
    // Throws QuarzelException on a null mesh; the old mesh is kept then.
    void set_mesh(std::unique_ptr<SolidMesh<dimension>> mesh);
    std::unique_ptr<Block> clone() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using Block3D = Block<3>;

}  // namespace lithra
