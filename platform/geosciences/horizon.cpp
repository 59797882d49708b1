#include "platform/geosciences/horizon.h"

namespace lithra {

template <index_t dimension>
struct Horizon<dimension>::Impl {
    uuid id;
    std::string name;
};

template <index_t dimension>
Horizon<dimension>::Horizon(const uuid& id) : impl_(new Impl{id, {}}) {}

template <index_t dimension>
Horizon<dimension>::~Horizon() = default;

template <index_t dimension>
const uuid& Horizon<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
absl::string_view Horizon<dimension>::name() const {
    return impl_->name;
}

template <index_t dimension>
void Horizon<dimension>::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <index_t dimension>
std::unique_ptr<Horizon<dimension>> Horizon<dimension>::clone() const {
    std::unique_ptr<Horizon> copy{new Horizon(impl_->id)};
    copy->impl_->name = impl_->name;
    return copy;
}

template class Horizon<2>;
template class Horizon<3>;

}  // namespace lithra
