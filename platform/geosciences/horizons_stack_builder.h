// horizons_stack_builder.h: the only way to change a HorizonsStack.
//
//   HorizonsStackBuilder<2> builder{stack};
//   const uuid h1 = builder.add_horizon();
//   const uuid u1 = builder.add_stratigraphic_unit();
//   const uuid h2 = builder.add_horizon();
//   builder.set_horizon_above(h1, u1);      // h1 on top of u1
//   builder.set_horizon_under(h2, u1);      // h2 at the base of u1
//   stack.above(h2);                        // u1
//   stack.under(u1);                        // h2
//
// set_horizon_above and set_horizon_under take a horizon and a unit of the
// stack (QuarzelException otherwise, nothing changed), so relations always
// alternate between horizons and units. Each sets both directions at once
// and replaces the relations it contradicts: setting h3 under u1 above
// removes u1's earlier horizon under it (which is left with nothing above it)
// and h3's earlier unit above it. A relation that would close a cycle throws
// QuarzelException and changes nothing. The builder refers to the stack,
// which must outlive it; it is cheap to copy and to return by value.
#pragma once

#include "platform/geosciences/horizons_stack.h"
#include "platform/model/model_mapping.h"

namespace lithra {

template <index_t dimension>
class HorizonsStackBuilder : public HorizonsBuilder<dimension>,
                             public StratigraphicUnitsBuilder<dimension> {
public:
    explicit HorizonsStackBuilder(HorizonsStack<dimension>& stack);

    // set_horizon_above: the horizon lies directly above the unit (it is the
    // unit's top).
    void set_horizon_above(const uuid& horizon, const uuid& stratigraphic_unit);
    // set_horizon_under: the horizon lies directly under the unit (its base).
    void set_horizon_under(const uuid& horizon, const uuid& stratigraphic_unit);

    // copy adds to this stack every horizon and unit of `from`, under the
    // uuid that `mapping` gives it (component types "Horizon" and
    // "StratigraphicUnit", old uuid -> new uuid), with its name, then every
    // above/under relation of `from` between the mapped components. A mapped
    // uuid already in this stack keeps its component (its name is replaced).
    // Throws QuarzelException before any change when a horizon or unit of
    // `from` has no mapping; a copied relation that would close a cycle with
    // this stack's own relations throws after the components were added.
    void copy(const ModelMapping<BijectiveMapping<uuid, uuid>>& mapping,
              const HorizonsStack<dimension>& from);

private:
    void check_pair(const uuid& horizon, const uuid& stratigraphic_unit,
                    const char* where) const;

    HorizonsStack<dimension>& stack_;
};

}  // namespace lithra
