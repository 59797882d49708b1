// horizon_isovalues.h: one iso-value per horizon of a stack, derived from the
// thicknesses of the stratigraphic units between them.
//
//   auto isovalues = detail::horizon_isovalues_from_su_thicknesses<2>(
//       stack, thicknesses, "CrossSectionImpliciter");
//
// The first horizon of the stack is at 0. Walking up, each unit adds its
// thickness; walking down, each unit subtracts it. A unit without a given
// thickness takes the mean of all given thicknesses (units outside the stack
// included), or 1 when none is given. Iso-values therefore grow upwards.
// Horizons that the walk cannot reach (a second, disconnected chain) are
// missing from the result: callers check its size against the stack.
#pragma once

#include <absl/container/flat_hash_map.h>

#include "platform/geosciences/horizons_stack.h"

namespace lithra {
namespace detail {

using Thicknesses = absl::flat_hash_map<uuid, double>;
using Isovalues = absl::flat_hash_map<uuid, double>;

// impliciter names the caller in messages ("CrossSectionImpliciter"). Throws
// QuarzelException for a stack without horizon.
template <index_t dimension>
Isovalues horizon_isovalues_from_su_thicknesses(const HorizonsStack<dimension>& stack,
                                                const Thicknesses& thicknesses,
                                                absl::string_view impliciter);

// checked_horizon_isovalues first refuses a negative or non-finite
// thickness (of any unit of the table: every one enters the default mean);
// zero stays allowed, a unit may pinch out. It also throws when a horizon of
// the stack cannot be reached through the above/under relations.
template <index_t dimension>
Isovalues checked_horizon_isovalues(const HorizonsStack<dimension>& stack,
                                    const Thicknesses& thicknesses,
                                    absl::string_view impliciter);

}  // namespace detail
}  // namespace lithra
