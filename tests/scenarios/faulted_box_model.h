// faulted_box_model.h: a box cut by a vertical fault into two blocks and
// layered by three folded horizons, the eastern block thrown up by a third of
// a unit, made implicit block by block and turned into a stratigraphic model
// (location = x, y; stratigraphic coordinate = the implicit value).
//
//   const scenarios::FaultedBox box;                          // geometry
//   auto built = scenarios::build_faulted_box_model(box, {{5, 10, 4}});
//   built.model.block(built.west);                            // x in [0, 500]
//   box.horizon_height(1, x, y, /*east=*/true);                // z of the middle horizon
//
// The box is [0, 1000] x [0, 1000] x [0, 400], the fault the plane x = 500.
// Horizon h (0 at the bottom) lies at z = 100 (h + 1) + fold(x, y), plus the
// throw in the east; units are 100 thick, so the implicit value is 0 on the
// top horizon, -100 on the middle one and -200 on the bottom one, and grows
// upward about as z does.
#pragma once

#include <array>
#include <vector>

#include "platform/geosciences/stratigraphic_model.h"
#include "platform/model/detail/box_brep_fixture.h"

namespace lithra {
namespace scenarios {

struct FaultedBox {
    double size_x{1000};
    double size_y{1000};
    double size_z{400};
    double fault_x{500};
    double unit_thickness{100};
    double throw_height{100.0 / 3};
    double fold_amplitude{30};
    // data_spacing: the spacing of the horizon picks along x and y.
    double data_spacing{25};

    double fold(double x, double y) const;
    // horizon_height: z of horizon h (0 bottom, 2 top) at (x, y) on one side.
    double horizon_height(index_t horizon, double x, double y, bool east) const;
    // horizon_value: the iso-value of horizon h (0 at the top, growing upward).
    double horizon_value(index_t horizon) const {
        return (static_cast<double>(horizon) - 2) * unit_thickness;
    }
};

struct FaultedBoxModel {
    StratigraphicModel model;
    uuid west;
    uuid east;
    uuid fault;
    detail::BoxFaces west_faces;
    detail::BoxFaces east_faces;
};

// build_faulted_box_structure: the explicit model: two blocks of `cells`
// cells each (x, y, z), six faces each (the fault shared), block meshes
// matching the faces exactly, unique vertices by coordinates.
struct FaultedBoxStructure {
    StructuralModel model;
    uuid west;
    uuid east;
    uuid fault;
    detail::BoxFaces west_faces;
    detail::BoxFaces east_faces;
};
FaultedBoxStructure build_faulted_box_structure(const FaultedBox& box,
                                                const std::array<index_t, 3>& cells);

// build_faulted_box_model: the structure made implicit with the
// structural-model impliciter and converted to a stratigraphic model.
FaultedBoxModel build_faulted_box_model(const FaultedBox& box,
                                        const std::array<index_t, 3>& cells);

}  // namespace scenarios
}  // namespace lithra
