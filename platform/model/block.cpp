#include "platform/model/block.h"

#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/detail/meshed_component.h"

namespace lithra {

template <index_t dimension>
struct Block<dimension>::Impl
    : detail::MeshedComponent<SolidMesh<dimension>, SolidMeshBuilder<dimension>> {
    using detail::MeshedComponent<SolidMesh<dimension>,
                                  SolidMeshBuilder<dimension>>::MeshedComponent;
};

template <index_t dimension>
Block<dimension>::Block(const uuid& id)
    : impl_(new Impl{id, TetrahedralSolid<dimension>::create()}) {}

template <index_t dimension>
Block<dimension>::~Block() = default;

template <index_t dimension>
const uuid& Block<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
absl::string_view Block<dimension>::name() const {
    return impl_->name;
}

template <index_t dimension>
const SolidMesh<dimension>& Block<dimension>::mesh() const {
    return *impl_->mesh;
}

template <index_t dimension>
void Block<dimension>::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <index_t dimension>
void Block<dimension>::set_mesh(std::unique_ptr<SolidMesh<dimension>> mesh) {
    impl_->set_mesh(std::move(mesh), "Block::set_mesh");
}

template <index_t dimension>
std::unique_ptr<Block<dimension>> Block<dimension>::clone() const {
    std::unique_ptr<Block> copy{new Block(impl_->id)};
    copy->impl_->name = impl_->name;
    copy->impl_->set_mesh(impl_->mesh->clone(), "Block::clone");
    return copy;
}

template class Block<3>;

}  // namespace lithra
