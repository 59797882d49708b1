/*
 * Builds the faulted box in two stages. build_faulted_box_structure lays out two boxes of faces
 * and solids side by side, and the west box's face 1 also serves as the east box's face 0, forming
 * the fault. build_faulted_box_model moves that structure into a structural-model impliciter and
 * declares a three-horizon stack with two units. It then samples each horizon on a grid in each
 * block and converts the built implicit model into a stratigraphic model. The block, fault and
 * face uuids of the structure are returned next to that model.
 */
#include "tests/scenarios/faulted_box_model.h"

#include <cmath>

#include "implicitation/impliciters/structural_model_impliciter.h"
#include "platform/geosciences/stratigraphic_model_from_implicit_model.h"
#include "platform/geosciences/structural_model_builder.h"
#include "platform/mesh/point_set_builder.h"

namespace lithra {
namespace scenarios {

// One full sine period along x and half a cosine period along y; with the defaults, at x = 250 and
// y = 0 it gives 30, and at y = size_y the cosine is -1, so the fold changes sign there.
double FaultedBox::fold(double x, double y) const {
    const double pi = std::acos(-1.0);
    return fold_amplitude * std::sin(2 * pi * x / size_x) * std::cos(pi * y / size_y);
}

double FaultedBox::horizon_height(index_t horizon, double x, double y, bool east) const {
    // Example with the defaults: horizon 1 at a point where the fold is 0 lies at z = 200 in the
    // west and about 233.3 in the east.
    return unit_thickness * (horizon + 1) + fold(x, y) + (east ? throw_height : 0.0);
}

FaultedBoxStructure build_faulted_box_structure(const FaultedBox& box,
                                                const std::array<index_t, 3>& cells) {
    FaultedBoxStructure result;
    StructuralModelBuilder builder{result.model};
    // Both blocks use these lengths, so cells[0] cells span fault_x along x in each; the east
    // block reaches size_x only when size_x = 2 fault_x, as with the defaults.
    const std::array<double, 3> lengths{
        {box.fault_x / cells[0], box.size_y / cells[1], box.size_z / cells[2]}};
    const Point<3> west_min{{0, 0, 0}};
    const Point<3> east_min{{box.fault_x, 0, 0}};
    // All six flags are true and nothing is shared, so the west box gets six faces of its own.
    result.west_faces = detail::add_box_faces(builder, west_min, cells, lengths,
                                              {{true, true, true, true, true, true}}, {});
    // Face slot 1 of the west box is taken as the fault and put in slot 0 of the east box, whose
    // flag for that slot is false, so both boxes use the same fault surface.
    result.fault = result.west_faces[1];
    builder.set_surface_name(result.fault, "fault");
    detail::BoxFaces shared{};
    shared[0] = result.fault;
    result.east_faces = detail::add_box_faces(builder, east_min, cells, lengths,
                                              {{false, true, true, true, true, true}}, shared);
    result.west = builder.add_block();
    builder.set_block_name(result.west, "west");
    result.east = builder.add_block();
    builder.set_block_name(result.east, "east");
    // Both loops include the fault, so it becomes a boundary of both blocks.
    for (const auto& face : result.west_faces)
        builder.add_surface_block_boundary_relationship(face, result.west);
    for (const auto& face : result.east_faces)
        builder.add_surface_block_boundary_relationship(face, result.east);
    // The solids use the same origin, cells and lengths as the faces, so their boundary nodes
    // coincide with the face nodes.
    builder.update_block_mesh(result.west, detail::make_box_solid(west_min, cells, lengths));
    builder.update_block_mesh(result.east, detail::make_box_solid(east_min, cells, lengths));
    // Runs after both block meshes exist, so points with equal coordinates in the faces and solids
    // of both blocks are tied to one unique vertex.
    builder.compute_unique_vertices_from_coordinates();
    return result;
}

FaultedBoxModel build_faulted_box_model(const FaultedBox& box,
                                        const std::array<index_t, 3>& cells) {
    auto structure = build_faulted_box_structure(box, cells);
    // The structure's model is moved out; from here only its uuids are used, and the model is read
    // through impliciter.structural_model().
    StructuralModelImpliciter impliciter{std::move(structure.model)};
    auto stack = impliciter.horizons_stack_builder();
    // Top horizon first: it is at 0 and the others below it.
    std::array<uuid, 3> horizons;
    horizons[2] = stack.add_horizon();
    horizons[1] = stack.add_horizon();
    horizons[0] = stack.add_horizon();
    // Unit h lies between horizon h below and horizon h + 1 above, giving two units for three
    // horizons, each set to unit_thickness once it exists in the stack.
    for (index_t h = 0; h < 2; ++h) {
        const uuid unit = stack.add_stratigraphic_unit();
        stack.set_horizon_above(horizons[h + 1], unit);
        stack.set_horizon_under(horizons[h], unit);
        impliciter.set_stratigraphic_unit_thickness(
            impliciter.horizons_stack().stratigraphic_unit(unit), box.unit_thickness);
    }
    const auto& working = impliciter.structural_model();
    // Each block is sampled on its own with its own throw, so the fault's offset appears in the
    // data: east picks sit throw_height higher.
    for (const bool east : {false, true}) {
        const double x_min = east ? box.fault_x : 0.0;
        const double x_max = east ? box.size_x : box.fault_x;
        for (index_t h = 0; h < 3; ++h) {
            auto points = PointSet<3>::create();
            auto point_builder = PointSetBuilder<3>::create(*points);
            // Picks start half a spacing inside each block. With the defaults, x runs 12.5 to
            // 487.5 in the west and 512.5 to 987.5 in the east, 20 values each. y takes 20 values
            // too, giving 400 points per horizon and block, none on the fault plane.
            for (double x = x_min + box.data_spacing / 2; x < x_max; x += box.data_spacing) {
                for (double y = box.data_spacing / 2; y < box.size_y; y += box.data_spacing)
                    point_builder->create_point(
                        Point<3>{{x, y, box.horizon_height(h, x, y, east)}});
            }
            // One point set per horizon and block, six in all, each tied to its block.
            impliciter.add_horizon_data_pointset_in_block(
                working.block(east ? structure.east : structure.west),
                impliciter.horizons_stack().horizon(horizons[h]), *points, 1.0);
        }
    }
    return FaultedBoxModel{stratigraphic_model_from_implicit_model(impliciter.build()),
                           structure.west,
                           structure.east,
                           structure.fault,
                           structure.west_faces,
                           structure.east_faces};
}

}  // namespace scenarios
}  // namespace lithra
