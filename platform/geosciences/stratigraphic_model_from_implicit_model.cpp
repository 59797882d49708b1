/*
 * Turns an ImplicitStructuralModel into a StratigraphicModel by moving it in and then visiting
 * each block. For each block with polyhedra, it requires a finite implicit value on every vertex,
 * which stays as the stratigraphic coordinate. It copies each vertex's x and y into the
 * stratigraphic location attribute. After that, it hands the block to
 * detail::stratigraphic_tetrahedra together with this function's name.
 */
#include "platform/geosciences/stratigraphic_model_from_implicit_model.h"

#include <cmath>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/stratigraphic_model_impl.h"

namespace lithra {

StratigraphicModel stratigraphic_model_from_implicit_model(ImplicitStructuralModel&& model) {
    // `model` is moved from here and must not be used afterwards.
    StratigraphicModel result{std::move(model)};
    for (const auto& block : result.blocks()) {
        const auto& mesh = block.mesh();
        // A block whose mesh has no polyhedra gets no location attribute and no checks.
        if (mesh.nb_polyhedra() == 0)
            continue;
        auto& attributes = mesh.vertex_attribute_manager();
        if (!attributes.attribute_exists(ImplicitStructuralModel::implicit_attribute_name)) {
            throw QuarzelException(
                "[stratigraphic_model_from_implicit_model] The mesh of block ",
                block.id().string(), " has no implicit value.");
        }
        // This lookup follows the existence check above, so `values` refers to an existing
        // attribute.
        const auto values =
            attributes.find_attribute<double>(ImplicitStructuralModel::implicit_attribute_name);
        // The whole attribute is written at once rather than through the
        // builder vertex by vertex: the model is not shared yet.
        auto locations = attributes.find_or_create_attribute<VariableAttribute, Point<2>>(
            StratigraphicModel::stratigraphic_location_attribute_name, Point<2>{},
            {true, true});
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            // std::isfinite rejects NaN and both infinities, so a vertex set to infinity is
            // refused just like an unset one.
            if (!std::isfinite(values->value(v))) {
                throw QuarzelException(
                    "[stratigraphic_model_from_implicit_model] Vertex ", v,
                    " of the mesh of block ", block.id().string(), " has no implicit value.");
            }
            const auto& point = mesh.point(v);
            // Only x and y are kept, because the implicit value already serves as w. For example,
            // the point (1.5, 2.5, 0.7) gets the location (1.5, 2.5).
            locations->set_value(v, Point<2>{{point.value(0), point.value(1)}});
        }
        // This runs only after every vertex of the block has its location, so every tetrahedron it
        // sees has all four vertex locations set.
        detail::stratigraphic_tetrahedra(result, block,
                                         "stratigraphic_model_from_implicit_model");
    }
    return result;
}

}  // namespace lithra
