// component.h: Component and MeshedComponent<Mesh>, the shape every model
// component shares: a uuid, a name and, for corners, lines, surfaces and
// blocks, an owned mesh whose id is kept equal to the component's uuid.
//
//   const Line<2>& line = section.line(id);
//   line.id();                // the component's uuid, also line.mesh().id()
//   line.name();
//
// A kind of component is a final class deriving from one of these two bases
// and adding its component_type_static(). Components are created, named,
// given meshes and copied only through detail::ComponentModifier, the door
// the builders of the owning model or collection use; what a model hands out
// is read-only. A new component has an empty name.
#pragma once

#include <memory>
#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/uuid.h"

namespace lithra {
namespace detail {
struct ComponentModifier;
}  // namespace detail

class Component {
public:
    // Forbids copies that would share a uuid by accident: models copy
    // components through detail::ComponentModifier::clone.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const uuid& id() const;
    absl::string_view name() const;

protected:
    explicit Component(const uuid& id);
    ~Component();

private:
    friend struct detail::ComponentModifier;
    void set_name(std::string name);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Mesh is the component's mesh type (PointSet<D>, EdgedCurve<D>,
// SurfaceMesh<D>, SolidMesh<3>); the template is instantiated for those only.
template <typename Mesh>
class MeshedComponent : public Component {
public:
    const Mesh& mesh() const;

protected:
    // kind names the component in messages ("Corner", "Line", ...).
    MeshedComponent(const uuid& id, std::unique_ptr<Mesh> mesh, absl::string_view kind);
    ~MeshedComponent();

private:
    friend struct detail::ComponentModifier;
    // set_mesh takes the mesh over and sets its id to the component's uuid.
    // Throws QuarzelException on a null mesh; the old mesh is kept then.
    void set_mesh(std::unique_ptr<Mesh> mesh);

    std::unique_ptr<Mesh> mesh_;
    absl::string_view kind_;
};

}  // namespace lithra
