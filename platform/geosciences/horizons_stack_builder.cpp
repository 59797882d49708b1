/*
 * Changes a HorizonsStack through the horizon and unit builders it inherits, plus two relation
 * setters. Each setter first checks that both uuids name components of the stack, then records the
 * relation in the stack's relationships. copy merges another stack through a uuid mapping in three
 * passes: it checks every mapping, adds or renames the components, then replays the relations.
 */
#include "platform/geosciences/horizons_stack_builder.h"

#include <string>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

// The same stack feeds both base builders, which fill its Horizons and StratigraphicUnits parts,
// while stack_ reaches its relationships.
template <index_t dimension>
HorizonsStackBuilder<dimension>::HorizonsStackBuilder(HorizonsStack<dimension>& stack)
    : HorizonsBuilder<dimension>(stack),
      StratigraphicUnitsBuilder<dimension>(stack),
      stack_(stack) {}

template <index_t dimension>
void HorizonsStackBuilder<dimension>::check_pair(const uuid& horizon,
                                                 const uuid& stratigraphic_unit,
                                                 const char* where) const {
    // `where` names the calling setter in the message; both uuids are checked before any change,
    // so a bad pair leaves the stack as it was.
    if (!stack_.has_horizon(horizon)) {
        throw QuarzelException("[HorizonsStackBuilder::", where,
                               "] The stack has no horizon with uuid ", horizon.string(),
                               ".");
    }
    if (!stack_.has_stratigraphic_unit(stratigraphic_unit)) {
        throw QuarzelException("[HorizonsStackBuilder::", where,
                               "] The stack has no stratigraphic unit with uuid ",
                               stratigraphic_unit.string(), ".");
    }
}

template <index_t dimension>
void HorizonsStackBuilder<dimension>::set_horizon_above(const uuid& horizon,
                                                        const uuid& stratigraphic_unit) {
    check_pair(horizon, stratigraphic_unit, "set_horizon_above");
    // set_above(a, b) records a directly above b; here the horizon is above the unit, so it is the
    // unit's top.
    stack_.set_above(horizon, stratigraphic_unit,
                     "HorizonsStackBuilder::set_horizon_above");
}

template <index_t dimension>
void HorizonsStackBuilder<dimension>::set_horizon_under(const uuid& horizon,
                                                        const uuid& stratigraphic_unit) {
    check_pair(horizon, stratigraphic_unit, "set_horizon_under");
    // The arguments are swapped so the unit is recorded above the horizon, which makes the horizon
    // the unit's base.
    stack_.set_above(stratigraphic_unit, horizon,
                     "HorizonsStackBuilder::set_horizon_under");
}

template <index_t dimension>
void HorizonsStackBuilder<dimension>::copy(
    const ModelMapping<BijectiveMapping<uuid, uuid>>& mapping,
    const HorizonsStack<dimension>& from) {
    const auto horizon_type = Horizon<dimension>::component_type_static();
    const auto unit_type = StratigraphicUnit<dimension>::component_type_static();
    // A component passes only if the mapping has its type and that type's mapping has its uuid as
    // an input.
    const auto check = [&](const ComponentType& type, const uuid& id) {
        if (!mapping.has_mapping_type(type) ||
            !mapping.mapping(type).has_mapping_input(id)) {
            throw QuarzelException("[HorizonsStackBuilder::copy] The ", type.get(), " ",
                                   id.string(), " has no mapping.");
        }
    };
    // Every horizon and unit is checked before anything is added, so a missing mapping throws with
    // this stack unchanged.
    for (const auto& horizon : from.horizons())
        check(horizon_type, horizon.id());
    for (const auto& unit : from.stratigraphic_units())
        check(unit_type, unit.id());

    for (const auto& horizon : from.horizons()) {
        const uuid& id = mapping.mapping(horizon_type).in2out(horizon.id());
        // A mapped uuid already present keeps its component and only gets the new name.
        if (!stack_.has_horizon(id))
            this->add_horizon(id);
        this->set_horizon_name(id, std::string(horizon.name()));
    }
    for (const auto& unit : from.stratigraphic_units()) {
        const uuid& id = mapping.mapping(unit_type).in2out(unit.id());
        if (!stack_.has_stratigraphic_unit(id))
            this->add_stratigraphic_unit(id);
        this->set_stratigraphic_unit_name(id, std::string(unit.name()));
    }
    // Relations alternate, so the ones above and under every horizon are all
    // the relations of the stack.
    for (const auto& horizon : from.horizons()) {
        const uuid& id = mapping.mapping(horizon_type).in2out(horizon.id());
        // A unit directly above the source horizon becomes a unit the mapped horizon lies under:
        // if u1 is above h2 in `from`, h2' is set under u1'. Likewise, the unit under a horizon
        // makes the horizon lie above its mapped unit.
        if (const auto unit = from.above(horizon.id())) {
            set_horizon_under(id, mapping.mapping(unit_type).in2out(*unit));
        }
        if (const auto unit = from.under(horizon.id())) {
            set_horizon_above(id, mapping.mapping(unit_type).in2out(*unit));
        }
    }
}

template class HorizonsStackBuilder<2>;
template class HorizonsStackBuilder<3>;

}  // namespace lithra
