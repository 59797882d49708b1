// corner.h: Corner<D>, a point of the model where lines meet or end; its mesh is a
// PointSet holding (usually) one point.
//
//   const Corner<2>& corner = section.corner(id);
//   corner.id();                // the component's uuid, also corner.mesh().id()
//   corner.mesh().nb_vertices();
//
// Components are created, named and given meshes only through the builder of
// the model that owns them (SectionBuilder); what a model hands out is
// read-only. A new component has an empty mesh of the default type and an
// empty name.
#pragma once

#include <memory>
#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/uuid.h"
#include "platform/mesh/point_set.h"
#include "platform/model/component_type.h"

namespace lithra {
namespace detail {
struct ComponentModifier;
}  // namespace detail

template <index_t dimension>
class Corner {
public:
    ~Corner();
    // Forbids copies that would share a uuid by accident: models copy
    // components through clone().
    Corner(const Corner&) = delete;
    Corner& operator=(const Corner&) = delete;

    static ComponentType component_type_static() { return ComponentType{"Corner"}; }
    const uuid& id() const;
    absl::string_view name() const;
    const PointSet<dimension>& mesh() const;

private:
    friend struct detail::ComponentModifier;
    explicit Corner(const uuid& id);
    void set_name(std::string name);
    // set_mesh takes the mesh over and sets its id to the component's uuid.
    // Throws QuarzelException on a null mesh; the old mesh is kept then.
    void set_mesh(std::unique_ptr<PointSet<dimension>> mesh);
    std::unique_ptr<Corner> clone() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using Corner2D = Corner<2>;
using Corner3D = Corner<3>;

}  // namespace lithra
