#include "platform/geosciences/stratigraphic_unit.h"

namespace lithra {

template <index_t dimension>
struct StratigraphicUnit<dimension>::Impl {
    uuid id;
    std::string name;
};

template <index_t dimension>
StratigraphicUnit<dimension>::StratigraphicUnit(const uuid& id)
    : impl_(new Impl{id, {}}) {}

template <index_t dimension>
StratigraphicUnit<dimension>::~StratigraphicUnit() = default;

template <index_t dimension>
const uuid& StratigraphicUnit<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
absl::string_view StratigraphicUnit<dimension>::name() const {
    return impl_->name;
}

template <index_t dimension>
void StratigraphicUnit<dimension>::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <index_t dimension>
std::unique_ptr<StratigraphicUnit<dimension>> StratigraphicUnit<dimension>::clone()
    const {
    std::unique_ptr<StratigraphicUnit> copy{new StratigraphicUnit(impl_->id)};
    copy->impl_->name = impl_->name;
    return copy;
}

template class StratigraphicUnit<2>;
template class StratigraphicUnit<3>;

}  // namespace lithra
