// surface.h: Surface<D>, a 2D region of the model bounded by lines; its mesh is a
// SurfaceMesh, a TriangulatedSurface when built by the modelers.
//
//   const Surface<2>& surface = section.surface(id);
//   surface.id();                // the component's uuid, also surface.mesh().id()
//   surface.mesh().nb_vertices();
//
// Components are created, named and given meshes only through the builder of
// the model that owns them (SectionBuilder); what a model hands out is
// read-only. A new surface has an empty TriangulatedSurface mesh and an empty
// name; callers that need triangles dynamic_cast mesh() and get std::bad_cast
// for another mesh type.
#pragma once

#include <memory>
#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/uuid.h"
#include "platform/mesh/surface_mesh.h"
#include "platform/model/component_type.h"

namespace lithra {
namespace detail {
struct ComponentModifier;
}  // namespace detail

template <index_t dimension>
class Surface {
public:
    ~Surface();
    // Forbids copies that would share a uuid by accident: models copy
    // components through clone().
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    static ComponentType component_type_static() { return ComponentType{"Surface"}; }
    const uuid& id() const;
    absl::string_view name() const;
    const SurfaceMesh<dimension>& mesh() const;

private:
    friend struct detail::ComponentModifier;
    explicit Surface(const uuid& id);
    void set_name(std::string name);
    // set_mesh takes the mesh over and sets its id to the component's uuid.
    // Throws QuarzelException on a null mesh; the old mesh is kept then.
    void set_mesh(std::unique_ptr<SurfaceMesh<dimension>> mesh);
    std::unique_ptr<Surface> clone() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using Surface2D = Surface<2>;
using Surface3D = Surface<3>;

}  // namespace lithra
