// horizons_stack.h: HorizonsStack<D>, the stratigraphic column of a model:
// horizons and stratigraphic units linked by above/under relations.
//
//   const HorizonsStack<2>& stack = model.horizons_stack();
//   for (const Horizon<2>& horizon : stack.horizons()) { ... }   // insertion order
//   absl::optional<uuid> unit = stack.above(horizon.id());
//   if (unit) absl::optional<uuid> next = stack.above(*unit);
//
// It is at the same time a Horizons<D> collection, a StratigraphicUnits<D>
// collection and a StratigraphicRelationships. Relations alternate: what is
// directly above or under a horizon is a stratigraphic unit, and what is
// above or under a unit a horizon; HorizonsStackBuilder keeps it so. Filled
// only through HorizonsStackBuilder<D>. Movable; copies through clone().
#pragma once

#include "platform/geosciences/horizons.h"
#include "platform/geosciences/stratigraphic_relationships.h"
#include "platform/geosciences/stratigraphic_units.h"

namespace lithra {

template <index_t dimension>
class HorizonsStack : public Horizons<dimension>,
                      public StratigraphicUnits<dimension>,
                      public StratigraphicRelationships {
public:
    HorizonsStack() = default;
    HorizonsStack(HorizonsStack&& other) noexcept = default;
    HorizonsStack& operator=(HorizonsStack&& other) noexcept = default;

    // clone: horizons and units with the same uuids and names, same relations.
    HorizonsStack clone() const;

private:
    friend class HorizonsStackBuilder<dimension>;
};

using HorizonsStack2D = HorizonsStack<2>;
using HorizonsStack3D = HorizonsStack<3>;

}  // namespace lithra
