#include "platform/model/surface.h"

#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/detail/meshed_component.h"

namespace lithra {

template <index_t dimension>
struct Surface<dimension>::Impl
    : detail::MeshedComponent<SurfaceMesh<dimension>, SurfaceMeshBuilder<dimension>> {
    using detail::MeshedComponent<SurfaceMesh<dimension>,
                                  SurfaceMeshBuilder<dimension>>::MeshedComponent;
};

template <index_t dimension>
Surface<dimension>::Surface(const uuid& id)
    : impl_(new Impl{id, TriangulatedSurface<dimension>::create()}) {}

template <index_t dimension>
Surface<dimension>::~Surface() = default;

template <index_t dimension>
const uuid& Surface<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
absl::string_view Surface<dimension>::name() const {
    return impl_->name;
}

template <index_t dimension>
const SurfaceMesh<dimension>& Surface<dimension>::mesh() const {
    return *impl_->mesh;
}

template <index_t dimension>
void Surface<dimension>::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <index_t dimension>
void Surface<dimension>::set_mesh(std::unique_ptr<SurfaceMesh<dimension>> mesh) {
    impl_->set_mesh(std::move(mesh), "Surface::set_mesh");
}

template <index_t dimension>
std::unique_ptr<Surface<dimension>> Surface<dimension>::clone() const {
    std::unique_ptr<Surface> copy{new Surface(impl_->id)};
    copy->impl_->name = impl_->name;
    copy->impl_->set_mesh(impl_->mesh->clone(), "Surface::clone");
    return copy;
}

template class Surface<2>;
template class Surface<3>;

}  // namespace lithra
