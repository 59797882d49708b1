/*
 * Copies a stack by filling an empty one base by base: horizons, then units, then relations. The
 * result is returned by move.
 */
#include "platform/geosciences/horizons_stack.h"

namespace lithra {

template <index_t dimension>
HorizonsStack<dimension> HorizonsStack<dimension>::clone() const {
    HorizonsStack copy;
    copy.copy_horizons(*this);
    copy.copy_stratigraphic_units(*this);
    copy.copy_relationships(*this);
    return copy;
}

template class HorizonsStack<2>;
template class HorizonsStack<3>;

}  // namespace lithra
