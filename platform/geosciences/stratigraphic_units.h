// stratigraphic_units.h: StratigraphicUnits<D>, a collection of stratigraphic units (the
// units of a horizons stack).
//
//   for (const StratigraphicUnit<2>& item : collection.stratigraphic_units()) { ... } //
//   insertion order if (collection.has_stratigraphic_unit(id))
//   collection.stratigraphic_unit(id).name();
//
// Filled only through StratigraphicUnitsBuilder<D> (which the stack and cross-section
// builders extend). stratigraphic_unit() of an absent uuid throws QuarzelException.
#pragma once

#include <memory>
#include <string>

#include "platform/geosciences/stratigraphic_unit.h"
#include "platform/model/component_range.h"

namespace lithra {

template <index_t dimension>
class StratigraphicUnitsBuilder;

template <index_t dimension>
class StratigraphicUnits {
public:
    StratigraphicUnits();
    virtual ~StratigraphicUnits();
    StratigraphicUnits(StratigraphicUnits&& other) noexcept;
    StratigraphicUnits& operator=(StratigraphicUnits&& other) noexcept;
    // Forbids accidental copies: models copy collections with their clone().
    StratigraphicUnits(const StratigraphicUnits&) = delete;
    StratigraphicUnits& operator=(const StratigraphicUnits&) = delete;

    index_t nb_stratigraphic_units() const;
    ComponentRange<StratigraphicUnit<dimension>> stratigraphic_units() const;
    bool has_stratigraphic_unit(const uuid& id) const;
    const StratigraphicUnit<dimension>& stratigraphic_unit(const uuid& id) const;

protected:
    // copy_stratigraphic_units replaces the content by deep copies (same uuids).
    void copy_stratigraphic_units(const StratigraphicUnits& from);

private:
    friend class StratigraphicUnitsBuilder<dimension>;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// StratigraphicUnitsBuilder fills a StratigraphicUnits: base of the builders of the
// models that hold one. It refers to the collection, which must outlive it.
template <index_t dimension>
class StratigraphicUnitsBuilder {
public:
    explicit StratigraphicUnitsBuilder(StratigraphicUnits<dimension>& collection)
        : collection_(collection) {}

    // add_stratigraphic_unit creates one with a fresh or the given uuid and returns the
    // uuid; throws QuarzelException when the given uuid is already in the
    // collection.
    const uuid& add_stratigraphic_unit();
    const uuid& add_stratigraphic_unit(const uuid& id);
    // set_stratigraphic_unit_name throws QuarzelException for an absent uuid.
    void set_stratigraphic_unit_name(const uuid& id, std::string name);

private:
    StratigraphicUnits<dimension>& collection_;
};

}  // namespace lithra
