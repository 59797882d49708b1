// corner.h: Corner<D>, a point of the model where lines meet or end; its mesh is a
// PointSet holding (usually) one point.
//
//   const Corner<2>& corner = section.corner(id);
//   corner.id();                // the component's uuid, also corner.mesh().id()
//   corner.mesh().nb_vertices();
//
// Created, named and meshed only through the builder of the owning model
// (SectionBuilder, BRepBuilder); see component.h. A new corner has an empty
// PointSet mesh.
#pragma once

#include <memory>

#include "platform/mesh/point_set.h"
#include "platform/model/component.h"
#include "platform/model/component_type.h"

namespace lithra {

template <index_t dimension>
class Corner final : public MeshedComponent<PointSet<dimension>> {
public:
    static ComponentType component_type_static() { return ComponentType{"Corner"}; }

private:
    friend struct detail::ComponentModifier;
    explicit Corner(const uuid& id);
};

using Corner2D = Corner<2>;
using Corner3D = Corner<3>;

}  // namespace lithra
