// line.h: Line<D>, a curve of the model (a horizon trace, a fault, a border piece)
// between corners; its mesh is an EdgedCurve.
//
//   const Line<2>& line = section.line(id);
//   line.id();                // the component's uuid, also line.mesh().id()
//   line.mesh().nb_vertices();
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
#include "platform/mesh/edged_curve.h"
#include "platform/model/component_type.h"

namespace lithra {
namespace detail {
struct ComponentModifier;
}  // namespace detail

template <index_t dimension>
class Line {
public:
    ~Line();
    // Forbids copies that would share a uuid by accident: models copy
    // components through clone().
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    static ComponentType component_type_static() { return ComponentType{"Line"}; }
    const uuid& id() const;
    absl::string_view name() const;
    const EdgedCurve<dimension>& mesh() const;

private:
    friend struct detail::ComponentModifier;
    explicit Line(const uuid& id);
    void set_name(std::string name);
    // set_mesh takes the mesh over and sets its id to the component's uuid.
    // Throws QuarzelException on a null mesh; the old mesh is kept then.
    void set_mesh(std::unique_ptr<EdgedCurve<dimension>> mesh);
    std::unique_ptr<Line> clone() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using Line2D = Line<2>;
using Line3D = Line<3>;

}  // namespace lithra
