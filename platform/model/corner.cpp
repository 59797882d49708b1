#include "platform/model/corner.h"

#include "platform/mesh/point_set_builder.h"

#include "platform/model/detail/meshed_component.h"

namespace lithra {

template <index_t dimension>
struct Corner<dimension>::Impl
    : detail::MeshedComponent<PointSet<dimension>, PointSetBuilder<dimension>> {
    using detail::MeshedComponent<PointSet<dimension>,
                                  PointSetBuilder<dimension>>::MeshedComponent;
};

template <index_t dimension>
Corner<dimension>::Corner(const uuid& id)
    : impl_(new Impl{id, PointSet<dimension>::create()}) {}

template <index_t dimension>
Corner<dimension>::~Corner() = default;

template <index_t dimension>
const uuid& Corner<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
absl::string_view Corner<dimension>::name() const {
    return impl_->name;
}

template <index_t dimension>
const PointSet<dimension>& Corner<dimension>::mesh() const {
    return *impl_->mesh;
}

template <index_t dimension>
void Corner<dimension>::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <index_t dimension>
void Corner<dimension>::set_mesh(std::unique_ptr<PointSet<dimension>> mesh) {
    impl_->set_mesh(std::move(mesh), "Corner::set_mesh");
}

template <index_t dimension>
std::unique_ptr<Corner<dimension>> Corner<dimension>::clone() const {
    std::unique_ptr<Corner> copy{new Corner(impl_->id)};
    copy->impl_->name = impl_->name;
    copy->impl_->set_mesh(impl_->mesh->clone(), "Corner::clone");
    return copy;
}

template class Corner<2>;
template class Corner<3>;

}  // namespace lithra
