/*
 * Implements the stratigraphic unit collection and its builder over a ComponentStore held behind a
 * pointer. The collection reads the store's components vector for counts and iteration, and its
 * has and find for lookups. The builder, a friend, reaches the same store through
 * collection_.impl_ to add units and set their names. Both templates are instantiated for
 * dimensions 2 and 3.
 */
#include "platform/geosciences/stratigraphic_units.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/model/detail/component_store.h"

namespace lithra {

template <index_t dimension>
struct StratigraphicUnits<dimension>::Impl {
    // add appends to components, which add_stratigraphic_unit relies on when it reads back() right
    // afterwards.
    detail::ComponentStore<StratigraphicUnit<dimension>> store;
};

template <index_t dimension>
StratigraphicUnits<dimension>::StratigraphicUnits() : impl_(new Impl) {}
template <index_t dimension>
StratigraphicUnits<dimension>::~StratigraphicUnits() = default;
template <index_t dimension>
StratigraphicUnits<dimension>::StratigraphicUnits(StratigraphicUnits&& other) noexcept =
    default;
template <index_t dimension>
StratigraphicUnits<dimension>& StratigraphicUnits<dimension>::operator=(
    StratigraphicUnits&& other) noexcept = default;

template <index_t dimension>
index_t StratigraphicUnits<dimension>::nb_stratigraphic_units() const {
    return static_cast<index_t>(impl_->store.components.size());
}

template <index_t dimension>
ComponentRange<StratigraphicUnit<dimension>>
StratigraphicUnits<dimension>::stratigraphic_units() const {
    // The range is a snapshot of raw pointers in store order; they stay valid only while the store
    // owns the units, for instance until copy_stratigraphic_units replaces impl_.
    std::vector<const StratigraphicUnit<dimension>*> list;
    list.reserve(impl_->store.components.size());
    for (const auto& item : impl_->store.components)
        list.push_back(item.get());
    return ComponentRange<StratigraphicUnit<dimension>>{std::move(list)};
}

template <index_t dimension>
bool StratigraphicUnits<dimension>::has_stratigraphic_unit(const uuid& id) const {
    return impl_->store.has(id);
}

template <index_t dimension>
const StratigraphicUnit<dimension>& StratigraphicUnits<dimension>::stratigraphic_unit(
    const uuid& id) const {
    const auto* item = impl_->store.find(id);
    if (item == nullptr) {
        throw QuarzelException(
            "[StratigraphicUnits::stratigraphic_unit] There is no StratigraphicUnit with "
            "uuid ",
            id.string(), ".");
    }
    return *item;
}

template <index_t dimension>
void StratigraphicUnits<dimension>::copy_stratigraphic_units(
    const StratigraphicUnits& from) {
    // The copy is built in a fresh Impl and swapped in last, so if clone_store throws, the
    // collection keeps its old units.
    auto copy = std::make_unique<Impl>();
    detail::clone_store(from.impl_->store, copy->store);
    impl_ = std::move(copy);
}

template <index_t dimension>
const uuid& StratigraphicUnitsBuilder<dimension>::add_stratigraphic_unit() {
    return add_stratigraphic_unit(uuid{});
}

template <index_t dimension>
const uuid& StratigraphicUnitsBuilder<dimension>::add_stratigraphic_unit(const uuid& id) {
    auto& store = collection_.impl_->store;
    // Duplicates are rejected before any component is created, so a throw leaves the store
    // unchanged.
    if (store.has(id)) {
        throw QuarzelException(
            "[StratigraphicUnitsBuilder::add_stratigraphic_unit] The uuid ", id.string(),
            " already names a StratigraphicUnit.");
    }
    store.add(detail::ComponentModifier::create<StratigraphicUnit<dimension>>(id));
    // Returns the id held by the new component rather than the argument, so the reference outlives
    // the caller's uuid and lasts as long as the unit stays in the store.
    return store.components.back()->id();
}

template <index_t dimension>
void StratigraphicUnitsBuilder<dimension>::set_stratigraphic_unit_name(const uuid& id,
                                                                       std::string name) {
    auto* item = collection_.impl_->store.find(id);
    if (item == nullptr) {
        throw QuarzelException(
            "[StratigraphicUnitsBuilder::set_stratigraphic_unit_name] There is no "
            "StratigraphicUnit "
            "with uuid ",
            id.string(), ".");
    }
    detail::ComponentModifier::set_name(*item, std::move(name));
}

template class StratigraphicUnits<2>;
template class StratigraphicUnits<3>;
template class StratigraphicUnitsBuilder<2>;
template class StratigraphicUnitsBuilder<3>;

}  // namespace lithra
