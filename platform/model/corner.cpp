/*
 * Gives each new corner an empty point set mesh, and builds the two- and three-dimensional corner
 * classes.
 */
#include "platform/model/corner.h"

#include "platform/mesh/point_set.h"

namespace lithra {

template <index_t dimension>
Corner<dimension>::Corner(const uuid& id)
    : MeshedComponent<PointSet<dimension>>(id, PointSet<dimension>::create(), "Corner") {}

template class Corner<2>;
template class Corner<3>;

}  // namespace lithra
