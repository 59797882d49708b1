/*
 * Explicitly instantiates Horizon for dimensions 2 and 3 only.
 */
#include "platform/geosciences/horizon.h"

namespace lithra {

template class Horizon<2>;
template class Horizon<3>;

}  // namespace lithra
