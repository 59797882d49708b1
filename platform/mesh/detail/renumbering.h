// renumbering.h: the old index -> new index maps of deletions, shared by the
// builders of every mesh.
//
//   index_t nb_kept;
//   auto old_to_new = detail::old_to_new_from_flags(
//       to_delete, nb_polygons, "SurfaceMeshBuilder::delete_polygons",
//       "polygons", nb_kept);
//   detail::compact(vertex_polygons, old_to_new);
//
// Deletions keep the remaining elements in their order, so that a kept
// element never moves towards the back: arrays compact in place.
#pragma once

#include <vector>

#include <absl/types/span.h>

#include "platform/basic/common.h"

namespace lithra {
namespace detail {

// old_to_new_from_flags: old index -> new index of `nb` elements once those
// whose flag is true are deleted, NO_ID for a deleted one; nb_kept receives
// the number left. Throws "[where] <n> flags given for <nb> <elements>."
// when to_delete does not hold nb flags.
std::vector<index_t> old_to_new_from_flags(const std::vector<bool>& to_delete, index_t nb,
                                           const char* where, const char* elements,
                                           index_t& nb_kept);

// compact moves values[i] to values[old_to_new[i]] for every kept i and drops
// the rest; old_to_new is a map of a deletion (see above).
template <typename Values>
void compact(Values& values, absl::Span<const index_t> old_to_new) {
    index_t nb_kept = 0;
    for (index_t i = 0; i < old_to_new.size(); ++i) {
        if (old_to_new[i] == NO_ID)
            continue;
        values[old_to_new[i]] = values[i];
        ++nb_kept;
    }
    values.resize(nb_kept);
}

}  // namespace detail
}  // namespace lithra
