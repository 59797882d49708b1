// meshed_component.h: the state shared by the model components that carry a
// mesh (corners, lines, surfaces): identifier, name and owned mesh, whose
// id() is kept equal to the component's uuid.
//
//   detail::MeshedComponent<EdgedCurve<2>> state{id, EdgedCurve<2>::create()};
//   state.set_mesh(std::move(curve), "Line::set_mesh");
#pragma once

#include <memory>
#include <string>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/uuid.h"

namespace lithra {
namespace detail {

// MeshBuilder is the mesh's builder type (PointSetBuilder<D>, ...), used
// only to stamp the component's uuid on the mesh.
template <typename Mesh, typename MeshBuilder>
struct MeshedComponent {
    MeshedComponent(const uuid& component_id, std::unique_ptr<Mesh> component_mesh)
        : id(component_id) {
        set_mesh(std::move(component_mesh), "MeshedComponent::MeshedComponent");
    }

    void set_mesh(std::unique_ptr<Mesh> new_mesh, const char* where) {
        if (!new_mesh) {
            throw QuarzelException("[", where, "] The mesh must not be null.");
        }
        // Callers find a component's records (discontinuities, attributes) by
        // the id of its mesh, so both must be the same.
        MeshBuilder::create(*new_mesh)->set_id(id);
        mesh = std::move(new_mesh);
    }

    uuid id;
    std::string name;
    std::unique_ptr<Mesh> mesh;
};

}  // namespace detail
}  // namespace lithra
