// stratigraphic_relationships.h: which component lies directly above or
// under which, in a horizons stack.
//
//   absl::optional<uuid> unit = relationships.above(horizon_id);
//   if (unit) absl::optional<uuid> next = relationships.above(*unit);
//
// Every component has at most one component directly above it and one
// directly under it, and the two directions always agree: if A is above B,
// B is under A. Relations are set by HorizonsStackBuilder, which keeps them
// that way (a new relation replaces the ones it contradicts) and refuses
// cycles, so walking up or down always ends.
#pragma once

#include <memory>

#include <absl/types/optional.h>

#include "platform/basic/common.h"
#include "platform/basic/uuid.h"

namespace lithra {

template <index_t dimension>
class HorizonsStackBuilder;

class StratigraphicRelationships {
public:
    StratigraphicRelationships();
    virtual ~StratigraphicRelationships();
    StratigraphicRelationships(StratigraphicRelationships&& other) noexcept;
    StratigraphicRelationships& operator=(StratigraphicRelationships&& other) noexcept;
    StratigraphicRelationships(const StratigraphicRelationships&) = delete;
    StratigraphicRelationships& operator=(const StratigraphicRelationships&) = delete;

    // above: the component directly above `id`, none when there is none
    // (also for an unknown uuid).
    absl::optional<uuid> above(const uuid& id) const;
    // under: the component directly under `id`.
    absl::optional<uuid> under(const uuid& id) const;

protected:
    void copy_relationships(const StratigraphicRelationships& from);
    // set_above records that `upper` lies directly above `lower` (and
    // `lower` directly under `upper`), removing the earlier relation above
    // `lower` and the one under `upper`. Throws QuarzelException, changing
    // nothing, when upper == lower or when `lower` is already above `upper`
    // through a chain of relations (a cycle).
    void set_above(const uuid& upper, const uuid& lower, const char* where);

private:
    template <index_t dimension>
    friend class HorizonsStackBuilder;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
