/*
 * Gives each horizon of a stack an iso-value by walking the above/under relations from the stack's
 * first horizon, alternating between horizons and units. Each unit's thickness is added going up
 * and subtracted going down. checked_horizon_isovalues validates the thickness table before the
 * walk and the number of horizons reached after it.
 */
#include "implicitation/impliciters/horizon_isovalues.h"

#include <cmath>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

// walk follows step (above or under) from the start horizon through unit
// after unit; a horizon met twice ends the walk (the stack refuses cycles,
// this only keeps the walk finite whatever the stack).
template <typename Step>
void walk(const uuid& start, double sign, const Thicknesses& thicknesses,
          double default_thickness, Isovalues& isovalues, Step step) {
    uuid current = start;
    // The start is marked as seen, so a chain that loops back to it stops there too.
    absl::flat_hash_map<uuid, bool> seen{{start, true}};
    while (true) {
        // Each round takes two steps, horizon to unit then unit to horizon; a missing unit or
        // horizon ends the walk.
        const auto unit = step(current);
        if (!unit)
            return;
        const auto next = step(*unit);
        if (!next || !seen.emplace(*next, true).second)
            return;
        const auto thickness = thicknesses.find(*unit);
        // Example walking up with thicknesses {U1: 2, U2: 4}: from H0 at 0, U1 gives H1 = 2 and U2
        // gives H2 = 6. A third unit absent from the table adds the mean 3, giving H3 = 9. Walking
        // down, sign -1 subtracts instead.
        const double value = isovalues.at(current) +
                             sign * (thickness == thicknesses.end() ? default_thickness
                                                                    : thickness->second);
        isovalues[*next] = value;
        current = *next;
    }
}

}  // namespace

template <index_t dimension>
Isovalues horizon_isovalues_from_su_thicknesses(const HorizonsStack<dimension>& stack,
                                                const Thicknesses& thicknesses,
                                                absl::string_view impliciter) {
    if (stack.nb_horizons() == 0) {
        throw QuarzelException("[", impliciter,
                               "::horizon_isovalues_from_su_thicknesses] Cannot compute "
                               "necessary isovalues: no horizons were provided in the "
                               "HorizonsStack.");
    }
    // The origin is the first horizon the stack's range yields; every iso-value is relative to it.
    const uuid start = stack.horizons().begin()->id();
    Isovalues isovalues{{start, 0.0}};
    double default_thickness = 1.0;
    // The mean is taken over every entry of the table, including units the stack does not hold.
    if (!thicknesses.empty()) {
        double sum = 0;
        for (const auto& entry : thicknesses)
            sum += entry.second;
        default_thickness = sum / thicknesses.size();
    }
    // Both walks start from the same origin, and each adds only horizons on its own side.
    walk(start, 1.0, thicknesses, default_thickness, isovalues,
         [&](const uuid& id) { return stack.above(id); });
    walk(start, -1.0, thicknesses, default_thickness, isovalues,
         [&](const uuid& id) { return stack.under(id); });
    return isovalues;
}

template <index_t dimension>
Isovalues checked_horizon_isovalues(const HorizonsStack<dimension>& stack,
                                    const Thicknesses& thicknesses,
                                    absl::string_view impliciter) {
    // A negative thickness would fold the field back on itself: the horizons
    // above the unit would sit under it.
    for (const auto& [unit, thickness] : thicknesses) {
        // Written as !(thickness >= 0) so that NaN, for which every comparison is false, is
        // refused too; isfinite rejects the infinities.
        if (!(thickness >= 0) || !std::isfinite(thickness)) {
            throw QuarzelException("[", impliciter, "::build] Stratigraphic unit ",
                                   unit.string(), " has the thickness ", thickness,
                                   ": a thickness must be finite and not negative.");
        }
    }
    auto isovalues =
        horizon_isovalues_from_su_thicknesses(stack, thicknesses, impliciter);
    // Horizons not reachable from the first one leave the map smaller than the stack.
    if (isovalues.size() != stack.nb_horizons()) {
        throw QuarzelException(
            "[", impliciter,
            "::build] Invalid HorizonsStack: could not find all horizons "
            "using the above/under relations between horizons and "
            "stratigraphic units.");
    }
    return isovalues;
}

// The templates are defined only in this file, so only these two dimensions link.
template Isovalues horizon_isovalues_from_su_thicknesses(const HorizonsStack<2>&,
                                                         const Thicknesses&,
                                                         absl::string_view);
template Isovalues horizon_isovalues_from_su_thicknesses(const HorizonsStack<3>&,
                                                         const Thicknesses&,
                                                         absl::string_view);
template Isovalues checked_horizon_isovalues(const HorizonsStack<2>&, const Thicknesses&,
                                             absl::string_view);
template Isovalues checked_horizon_isovalues(const HorizonsStack<3>&, const Thicknesses&,
                                             absl::string_view);

}  // namespace detail
}  // namespace lithra
