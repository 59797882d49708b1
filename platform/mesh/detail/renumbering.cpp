/*
 * Builds the map of a deletion by giving the kept elements consecutive new indices in their old
 * order.
 */
#include "platform/mesh/detail/renumbering.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {

std::vector<index_t> old_to_new_from_flags(const std::vector<bool>& to_delete, index_t nb,
                                           const char* where, const char* elements,
                                           index_t& nb_kept) {
    if (to_delete.size() != nb) {
        throw QuarzelException("[", where, "] ", to_delete.size(), " flags given for ",
                               nb, " ", elements, ".");
    }
    // Flags {false, true, false} give {0, NO_ID, 1}, with nb_kept ending at 2.
    std::vector<index_t> old_to_new(nb, NO_ID);
    // nb_kept also serves as the next new index to hand out.
    nb_kept = 0;
    for (index_t i = 0; i < nb; ++i) {
        if (!to_delete[i])
            old_to_new[i] = nb_kept++;
    }
    return old_to_new;
}

}  // namespace detail
}  // namespace lithra
