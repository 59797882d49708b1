/*
 * Writes stratigraphic coordinates onto the vertices of a StratigraphicModel's block meshes. The
 * (u, v) location goes into a vertex attribute of the block mesh, and the w coordinate goes
 * through the implicit-value setter of ImplicitStructuralModelBuilder. Each location write, each
 * implicit-value write and each mesh replacement then erases the block's entry in the model's
 * `trees` map. No tree built on earlier values is kept after a change.
 */
#include "platform/geosciences/stratigraphic_model_builder.h"

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/stratigraphic_model_impl.h"

namespace lithra {

StratigraphicModelBuilder::StratigraphicModelBuilder(StratigraphicModel& model)
    : ImplicitStructuralModelBuilder(model), model_(model) {}

void StratigraphicModelBuilder::set_stratigraphic_coordinates(
    const uuid& block, index_t vertex, const StratigraphicPoint& coordinates) {
    // The location is written first because its setter checks the vertex index and throws before
    // writing anything. An out-of-range vertex therefore never reaches the implicit value either.
    set_stratigraphic_location(block, vertex, coordinates.location);
    // This calls this class's own set_implicit_value, not the base one, so the tree entry is
    // erased again after w changes. Erasing a key that is no longer there does nothing.
    set_implicit_value(model_.block(block), vertex, coordinates.stratigraphic_coordinate);
}

void StratigraphicModelBuilder::set_stratigraphic_location(const uuid& block,
                                                           index_t vertex,
                                                           const Point<2>& location) {
    const auto& mesh = model_.block(block).mesh();
    // Valid vertices are 0 to nb_vertices() - 1. For example, a mesh of 27 vertices accepts 0 to
    // 26 and throws for 27.
    if (vertex >= mesh.nb_vertices()) {
        throw QuarzelException(
            "[StratigraphicModelBuilder::set_stratigraphic_location] Vertex ", vertex,
            " does not exist in the mesh of block ", block.string(), ".");
    }
    // Locations vary linearly in a tetrahedron: they may be copied and
    // interpolated with the vertices.
    auto attribute =
        mesh.vertex_attribute_manager()
            .find_or_create_attribute<VariableAttribute, Point<2>>(
                StratigraphicModel::stratigraphic_location_attribute_name, Point<2>{},
                {true, true});
    attribute->set_value(vertex, location);
    // The erase comes after the write, so the tree entry goes only once the new location is in
    // place.
    model_.impl_->trees.erase(block);
}

void StratigraphicModelBuilder::set_implicit_value(const Block<3>& block, index_t vertex,
                                                   double value) {
    // If the base write throws, the erase below is not reached and the tree is kept.
    ImplicitStructuralModelBuilder::set_implicit_value(block, vertex, value);
    model_.impl_->trees.erase(block.id());
}

void StratigraphicModelBuilder::update_block_mesh(const uuid& block,
                                                  std::unique_ptr<SolidMesh<3>> mesh) {
    // The new mesh is moved into the base builder, so `mesh` is empty after this call. The old
    // mesh's tree is then erased, since its vertices no longer describe the block.
    ImplicitStructuralModelBuilder::update_block_mesh(block, std::move(mesh));
    model_.impl_->trees.erase(block);
}

}  // namespace lithra
