/*
 * Turns a FaultedSection into a loaded impliciter. build_faulted_cross_section meshes the section
 * box with every fault trace inserted. prepare_faulted_section_impliciter wraps that section in a
 * CrossSectionImpliciter, declares the horizons and units, sets the unit thickness and gives each
 * surface the data points of its group. The caller still runs build() on the returned impliciter.
 */
#include "tests/scenarios/faulted_section_impliciter.h"

#include "platform/explicit/section_explicit_modeler.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace scenarios {

CrossSection build_faulted_cross_section(const FaultedSection& scenario,
                                         double target_edge_length) {
    SectionExplicitModeler modeler(scenario.box());
    modeler.set_target_edge_length(target_edge_length);
    // faults() lists C only when the scenario has it, so the section gets two or three inserted
    // curves.
    for (const auto& trace : scenario.faults())
        modeler.select_curve_to_insert(*create_polyline(trace));
    return CrossSection{modeler.insert_and_build().section};
}

PreparedFaultedSection prepare_faulted_section_impliciter(const FaultedSection& scenario,
                                                          double target_edge_length) {
    // horizons and units are sized up front so the stack loops can fill them by index.
    PreparedFaultedSection prepared{
        CrossSectionImpliciter{build_faulted_cross_section(scenario, target_edge_length)},
        std::vector<uuid>(scenario.nb_horizons),
        std::vector<uuid>(scenario.nb_horizons - 1)};
    auto& impliciter = prepared.impliciter;
    {
        auto stack = impliciter.horizons_stack_builder();
        // Horizons are added from the top down, yet stored at their bottom-up index, so
        // horizons[k] and the name "horizon k" match the scenario's horizon k.
        for (int k = scenario.nb_horizons - 1; k >= 0; --k) {
            prepared.horizons[k] = stack.add_horizon();
            stack.set_horizon_name(prepared.horizons[k], "horizon " + std::to_string(k));
        }
        // Unit k sits between horizon k below and horizon k + 1 above: n - 1 units for n horizons.
        for (int k = 0; k + 1 < scenario.nb_horizons; ++k) {
            prepared.units[k] = stack.add_stratigraphic_unit();
            stack.set_horizon_under(prepared.horizons[k], prepared.units[k]);
            stack.set_horizon_above(prepared.horizons[k + 1], prepared.units[k]);
        }
    }
    const auto& stack = impliciter.horizons_stack();
    for (const auto& unit : prepared.units) {
        impliciter.set_stratigraphic_unit_thickness(stack.stratigraphic_unit(unit),
                                                    scenario.unit_thickness());
    }
    const auto& section = impliciter.cross_section();
    for (const auto& surface : section.surfaces()) {
        const auto& mesh = surface.mesh();
        // The group comes from the barycenter of polygon 0 alone, which holds because each surface
        // lies in one group. Both blocks split by B map to group 1.
        const int side = scenario.surface_group(mesh.polygon_barycenter(0));
        for (int k = 0; k < scenario.nb_horizons; ++k) {
            auto points = PointSet<2>::create();
            auto builder = PointSetBuilder<2>::create(*points);
            for (const auto& point : scenario.data_points[side][k])
                builder->create_point(point);
            // A set can be empty where a horizon does not cross that surface's blocks; every
            // horizon still gets one set per surface.
            impliciter.add_horizon_data_pointset_in_surface(
                surface, stack.horizon(prepared.horizons[k]), *points, 1.0);
        }
    }
    return prepared;
}

}  // namespace scenarios
}  // namespace lithra
