/*
 * Explicitly instantiates StratigraphicUnit for two- and three-dimensional models.
 */
#include "platform/geosciences/stratigraphic_unit.h"

namespace lithra {

template class StratigraphicUnit<2>;
template class StratigraphicUnit<3>;

}  // namespace lithra
