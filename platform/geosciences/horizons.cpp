/*
 * Keeps a collection's horizons in a component store hidden behind a pointer to an implementation.
 * The collection reads them by uuid or in store order, and only HorizonsBuilder, as a friend, adds
 * or names them. copy_horizons clones the whole store into a fresh implementation and installs it.
 * Moves just transfer the pointer.
 */
#include "platform/geosciences/horizons.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/component_store.h"

namespace lithra {

template <index_t dimension>
struct Horizons<dimension>::Impl {
    detail::ComponentStore<Horizon<dimension>> store;
};

template <index_t dimension>
Horizons<dimension>::Horizons() : impl_(new Impl) {}
template <index_t dimension>
Horizons<dimension>::~Horizons() = default;
template <index_t dimension>
Horizons<dimension>::Horizons(Horizons&& other) noexcept = default;
template <index_t dimension>
Horizons<dimension>& Horizons<dimension>::operator=(Horizons&& other) noexcept = default;

template <index_t dimension>
index_t Horizons<dimension>::nb_horizons() const {
    return static_cast<index_t>(impl_->store.components.size());
}

template <index_t dimension>
ComponentRange<Horizon<dimension>> Horizons<dimension>::horizons() const {
    // The range holds raw pointers to the components the store owns, in store order; no component
    // is copied.
    std::vector<const Horizon<dimension>*> list;
    list.reserve(impl_->store.components.size());
    for (const auto& item : impl_->store.components)
        list.push_back(item.get());
    return ComponentRange<Horizon<dimension>>{std::move(list)};
}

template <index_t dimension>
bool Horizons<dimension>::has_horizon(const uuid& id) const {
    return impl_->store.has(id);
}

template <index_t dimension>
const Horizon<dimension>& Horizons<dimension>::horizon(const uuid& id) const {
    // find gives null for an absent uuid, which is turned into an exception naming that uuid.
    const auto* item = impl_->store.find(id);
    if (item == nullptr) {
        throw QuarzelException("[Horizons::horizon] There is no Horizon with uuid ",
                               id.string(), ".");
    }
    return *item;
}

template <index_t dimension>
void Horizons<dimension>::copy_horizons(const Horizons& from) {
    // The clone is built into a separate Impl and swapped in only at the end, so if cloning
    // throws, the old contents stay untouched.
    auto copy = std::make_unique<Impl>();
    detail::clone_store(from.impl_->store, copy->store);
    impl_ = std::move(copy);
}

template <index_t dimension>
const uuid& HorizonsBuilder<dimension>::add_horizon() {
    return add_horizon(uuid{});
}

template <index_t dimension>
const uuid& HorizonsBuilder<dimension>::add_horizon(const uuid& id) {
    auto& store = collection_.impl_->store;
    // The duplicate check comes before the add, so a clashing uuid throws and leaves the
    // collection unchanged.
    if (store.has(id)) {
        throw QuarzelException("[HorizonsBuilder::add_horizon] The uuid ", id.string(),
                               " already names a Horizon.");
    }
    store.add(detail::ComponentModifier::create<Horizon<dimension>>(id));
    // Returns the uuid stored in the new component, not the argument, so the reference outlives a
    // temporary argument such as the uuid{} of the first overload.
    return store.components.back()->id();
}

template <index_t dimension>
void HorizonsBuilder<dimension>::set_horizon_name(const uuid& id, std::string name) {
    auto* item = collection_.impl_->store.find(id);
    if (item == nullptr) {
        throw QuarzelException(
            "[HorizonsBuilder::set_horizon_name] There is no Horizon "
            "with uuid ",
            id.string(), ".");
    }
    // Only ComponentModifier may change a component, so the name is set through it.
    detail::ComponentModifier::set_name(*item, std::move(name));
}

template class Horizons<2>;
template class Horizons<3>;
template class HorizonsBuilder<2>;
template class HorizonsBuilder<3>;

}  // namespace lithra
