/*
 * Builds each Line from its uuid with a newly created EdgedCurve and the label "Line"; compiled
 * only for 2D and 3D.
 */
#include "platform/model/line.h"

#include "platform/mesh/edged_curve.h"

namespace lithra {

template <index_t dimension>
Line<dimension>::Line(const uuid& id)
    : MeshedComponent<EdgedCurve<dimension>>(id, EdgedCurve<dimension>::create(), "Line") {}

template class Line<2>;
template class Line<3>;

}  // namespace lithra
