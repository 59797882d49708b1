// surface.h: Surface<D>, a 2D region of the model bounded by lines; its mesh is a
// SurfaceMesh, a TriangulatedSurface when built by the modelers.
//
//   const Surface<2>& surface = section.surface(id);
//   surface.id();                // the component's uuid, also surface.mesh().id()
//   surface.mesh().nb_vertices();
//
// Created, named and meshed only through the builder of the owning model
// (SectionBuilder, BRepBuilder); see component.h. A new surface has an empty
// TriangulatedSurface mesh; callers that need triangles dynamic_cast mesh()
// and get std::bad_cast for another mesh type.
#pragma once

#include <memory>

#include "platform/mesh/surface_mesh.h"
#include "platform/model/component.h"
#include "platform/model/component_type.h"

namespace lithra {

template <index_t dimension>
class Surface final : public MeshedComponent<SurfaceMesh<dimension>> {
public:
    static ComponentType component_type_static() { return ComponentType{"Surface"}; }

private:
    friend struct detail::ComponentModifier;
    explicit Surface(const uuid& id);
};

using Surface2D = Surface<2>;
using Surface3D = Surface<3>;

}  // namespace lithra
