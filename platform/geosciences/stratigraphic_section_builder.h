// stratigraphic_section_builder.h: the only way to change a
// StratigraphicSection: an ImplicitCrossSectionBuilder plus the
// stratigraphic coordinates of the surface mesh vertices.
//
//   StratigraphicSectionBuilder builder{model};
//   for (index_t v = 0; v < mesh.nb_vertices(); ++v)
//       builder.set_stratigraphic_coordinates(surface.id(), v, image(mesh.point(v)));
//
// The first coordinates set on a surface create its attribute, every other
// vertex at (0, 0) until set. The builder refers to the model, which must
// outlive it.
#pragma once

#include "platform/geosciences/implicit_cross_section_builder.h"
#include "platform/geosciences/stratigraphic_section.h"

namespace lithra {

class StratigraphicSectionBuilder : public ImplicitCrossSectionBuilder {
public:
    explicit StratigraphicSectionBuilder(StratigraphicSection& model);

    // set_stratigraphic_coordinates of one vertex of the surface's mesh.
    // Throws QuarzelException, changing nothing, when the surface is not the
    // model's or the vertex does not exist.
    void set_stratigraphic_coordinates(const uuid& surface, index_t vertex,
                                       const Point<2>& coordinates);

private:
    StratigraphicSection& model_;
};

}  // namespace lithra
