/*
 * Throws the exception reporting an absent element, with the place, element kind, requested index
 * and count.
 */
#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {
namespace detail {

void throw_missing_index(const char* where, const char* what, index_t index,
                         index_t count) {
    throw QuarzelException("[", where, "] There is no ", what, " ", index,
                           " (the mesh has ", count, ").");
}

}  // namespace detail
}  // namespace lithra
