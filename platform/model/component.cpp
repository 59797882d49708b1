/*
 * Implements Component, which keeps its uuid and name behind a private Impl, and MeshedComponent,
 * which owns a mesh. MeshedComponent keeps the mesh's id equal to the component's uuid by setting
 * it through the mesh's builder, picked at compile time by BuilderOf. The template's member
 * definitions live here, so the explicit instantiations at the end are the only mesh types that
 * link.
 */
#include "platform/model/component.h"

#include <absl/strings/str_cat.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/surface_mesh.h"
#include "platform/mesh/surface_mesh_builder.h"

namespace lithra {
namespace {

// BuilderOf has no primary definition, so set_mesh with any mesh type not specialized below fails
// to compile.
template <typename Mesh>
struct BuilderOf;
template <index_t dimension>
struct BuilderOf<PointSet<dimension>> {
    using type = PointSetBuilder<dimension>;
};
template <index_t dimension>
struct BuilderOf<EdgedCurve<dimension>> {
    using type = EdgedCurveBuilder<dimension>;
};
template <index_t dimension>
struct BuilderOf<SurfaceMesh<dimension>> {
    using type = SurfaceMeshBuilder<dimension>;
};
template <index_t dimension>
struct BuilderOf<SolidMesh<dimension>> {
    using type = SolidMeshBuilder<dimension>;
};

}  // namespace

struct Component::Impl {
    uuid id;
    std::string name;
};

Component::Component(const uuid& id) : impl_(new Impl{id, {}}) {}

// The destructor is defined here, where Impl is complete, which std::unique_ptr<Impl> needs.
Component::~Component() = default;

const uuid& Component::id() const {
    return impl_->id;
}

absl::string_view Component::name() const {
    return impl_->name;
}

void Component::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <typename Mesh>
MeshedComponent<Mesh>::MeshedComponent(const uuid& id, std::unique_ptr<Mesh> mesh,
                                       absl::string_view kind)
    : Component(id), kind_(kind) {
    // Going through set_mesh makes a null mesh throw here as well and sets the mesh's id. kind_ is
    // already initialized, so the message can name the kind.
    set_mesh(std::move(mesh));
}

template <typename Mesh>
MeshedComponent<Mesh>::~MeshedComponent() = default;

template <typename Mesh>
const Mesh& MeshedComponent<Mesh>::mesh() const {
    return *mesh_;
}

template <typename Mesh>
void MeshedComponent<Mesh>::set_mesh(std::unique_ptr<Mesh> mesh) {
    // The check runs before anything is touched, so on a throw the old mesh stays.
    if (!mesh) {
        throw QuarzelException("[", kind_, "::set_mesh] The mesh must not be null.");
    }
    // Callers find a component's records (discontinuities, attributes) by the
    // id of its mesh, so both must be the same.
    BuilderOf<Mesh>::type::create(*mesh)->set_id(id());
    // The mesh is stored only after its id is set; assigning mesh_ destroys the previous mesh.
    mesh_ = std::move(mesh);
}

// These instantiations must list every mesh type used with MeshedComponent, since the definitions
// are not in the header.
template class MeshedComponent<PointSet<2>>;
template class MeshedComponent<PointSet<3>>;
template class MeshedComponent<EdgedCurve<2>>;
template class MeshedComponent<EdgedCurve<3>>;
template class MeshedComponent<SurfaceMesh<2>>;
template class MeshedComponent<SurfaceMesh<3>>;
template class MeshedComponent<SolidMesh<3>>;

}  // namespace lithra
