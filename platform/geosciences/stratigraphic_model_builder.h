// stratigraphic_model_builder.h: the only way to change a StratigraphicModel:
// an ImplicitStructuralModelBuilder plus the stratigraphic coordinates of the
// block mesh vertices.
//
//   StratigraphicModelBuilder builder{model};
//   for (index_t v = 0; v < mesh.nb_vertices(); ++v)
//       builder.set_stratigraphic_coordinates(block.id(), v, image(mesh.point(v)));
//
// The stratigraphic coordinate w is the block's implicit value, so
// set_implicit_value changes it too. The first location set on a block
// creates its attribute, every other vertex at (0, 0) until set. Every
// change drops the block's location tree. The builder refers to the model,
// which must outlive it.
#pragma once

#include "platform/geosciences/implicit_structural_model_builder.h"
#include "platform/geosciences/stratigraphic_model.h"

namespace lithra {

class StratigraphicModelBuilder : public ImplicitStructuralModelBuilder {
public:
    explicit StratigraphicModelBuilder(StratigraphicModel& model);

    // set_stratigraphic_coordinates of one vertex of the block's mesh:
    // location and implicit value. Throws QuarzelException, changing
    // nothing, when the block is not the model's or the vertex does not
    // exist.
    void set_stratigraphic_coordinates(const uuid& block, index_t vertex,
                                       const StratigraphicPoint& coordinates);
    // set_stratigraphic_location: the location (u, v) alone.
    void set_stratigraphic_location(const uuid& block, index_t vertex,
                                    const Point<2>& location);
    // set_implicit_value and update_block_mesh are ImplicitStructuralModelBuilder's,
    // and also drop the block's location tree.
    void set_implicit_value(const Block<3>& block, index_t vertex, double value);
    void update_block_mesh(const uuid& block, std::unique_ptr<SolidMesh<3>> mesh);

private:
    StratigraphicModel& model_;
};

}  // namespace lithra
