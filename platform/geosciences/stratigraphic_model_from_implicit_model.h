// stratigraphic_model_from_implicit_model.h: the stratigraphic model of an
// implicit structural model, with the location taken from x and y and the
// stratigraphic coordinate from the implicit value.
//
//   StratigraphicModel model =
//       stratigraphic_model_from_implicit_model(impliciter.build());
//   model.stratigraphic_coordinates(block, v);   // (x, y, implicit value of v)
#pragma once

#include "platform/geosciences/stratigraphic_model.h"

namespace lithra {

// stratigraphic_model_from_implicit_model takes the model over and gives
// every block-mesh vertex the location (x, y) of its point. Throws
// QuarzelException when a block mesh with tetrahedra has no implicit value
// or a vertex without one (NaN), or when a block tetrahedron is flat or
// inverted in stratigraphic space (the field does not grow upward there):
// such a model cannot be located in. The message names the block and the
// tetrahedron. A block without a mesh is kept as it is.
StratigraphicModel stratigraphic_model_from_implicit_model(ImplicitStructuralModel&& model);

}  // namespace lithra
