// line.h: Line<D>, a curve of the model (a horizon trace, a fault, a border piece)
// between corners; its mesh is an EdgedCurve.
//
//   const Line<2>& line = section.line(id);
//   line.id();                // the component's uuid, also line.mesh().id()
//   line.mesh().nb_vertices();
//
// Created, named and meshed only through the builder of the owning model
// (SectionBuilder, BRepBuilder); see component.h. A new line has an empty
// EdgedCurve mesh.
#pragma once

#include <memory>

#include "platform/mesh/edged_curve.h"
#include "platform/model/component.h"
#include "platform/model/component_type.h"

namespace lithra {

template <index_t dimension>
class Line final : public MeshedComponent<EdgedCurve<dimension>> {
public:
    static ComponentType component_type_static() { return ComponentType{"Line"}; }

private:
    friend struct detail::ComponentModifier;
    explicit Line(const uuid& id);
};

using Line2D = Line<2>;
using Line3D = Line<3>;

}  // namespace lithra
