/*
 * Writes one vertex's stratigraphic coordinates into the Point<2> vertex attribute of a surface
 * mesh, creating that attribute on first use so that the section's queries can read it.
 */
#include "platform/geosciences/stratigraphic_section_builder.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {

StratigraphicSectionBuilder::StratigraphicSectionBuilder(StratigraphicSection& model)
    : ImplicitCrossSectionBuilder(model), model_(model) {}

void StratigraphicSectionBuilder::set_stratigraphic_coordinates(
    const uuid& surface, index_t vertex, const Point<2>& coordinates) {
    const auto& mesh = model_.surface(surface).mesh();
    // The range check runs before the attribute lookup, so a rejected vertex leaves a mesh that
    // had no coordinates still without the attribute.
    if (vertex >= mesh.nb_vertices()) {
        throw QuarzelException(
            "[StratigraphicSectionBuilder::set_stratigraphic_coordinates] Vertex ",
            vertex, " does not exist in the mesh of surface ", surface.string(), ".");
    }
    // Stratigraphic coordinates vary linearly in a triangle: they may be
    // copied and interpolated with the vertices.
    auto attribute =
        mesh.vertex_attribute_manager()
            .find_or_create_attribute<VariableAttribute, Point<2>>(
                StratigraphicSection::stratigraphic_coordinates_attribute_name,
                Point<2>{}, {true, true});
    attribute->set_value(vertex, coordinates);
}

}  // namespace lithra
