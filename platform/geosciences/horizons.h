// horizons.h: Horizons<D>, a collection of horizons: the horizons of a horizons stack, or
// the model horizons of a cross-section.
//
//   for (const Horizon<2>& item : collection.horizons()) { ... }   // insertion order
//   if (collection.has_horizon(id)) collection.horizon(id).name();
//
// Filled only through HorizonsBuilder<D> (which the stack and cross-section
// builders extend). horizon() of an absent uuid throws QuarzelException.
#pragma once

#include <memory>
#include <string>

#include "platform/geosciences/horizon.h"
#include "platform/model/component_range.h"

namespace lithra {

template <index_t dimension>
class HorizonsBuilder;

template <index_t dimension>
class Horizons {
public:
    Horizons();
    virtual ~Horizons();
    Horizons(Horizons&& other) noexcept;
    Horizons& operator=(Horizons&& other) noexcept;
    // Forbids accidental copies: models copy collections with their clone().
    Horizons(const Horizons&) = delete;
    Horizons& operator=(const Horizons&) = delete;

    index_t nb_horizons() const;
    ComponentRange<Horizon<dimension>> horizons() const;
    bool has_horizon(const uuid& id) const;
    const Horizon<dimension>& horizon(const uuid& id) const;

protected:
    // copy_horizons replaces the content by deep copies (same uuids).
    void copy_horizons(const Horizons& from);

private:
    friend class HorizonsBuilder<dimension>;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// HorizonsBuilder fills a Horizons: base of the builders of the models that
// hold one. It refers to the collection, which must outlive it.
template <index_t dimension>
class HorizonsBuilder {
public:
    explicit HorizonsBuilder(Horizons<dimension>& collection) : collection_(collection) {}

    // add_horizon creates one with a fresh or the given uuid and returns the
    // uuid; throws QuarzelException when the given uuid is already in the
    // collection.
    const uuid& add_horizon();
    const uuid& add_horizon(const uuid& id);
    // set_horizon_name throws QuarzelException for an absent uuid.
    void set_horizon_name(const uuid& id, std::string name);

private:
    Horizons<dimension>& collection_;
};

}  // namespace lithra
