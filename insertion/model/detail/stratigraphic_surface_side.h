// stratigraphic_surface_side.h: one stratigraphic-space mesh of a model
// surface as seen from one block, and the state a StratigraphicModelInserter
// shares with the steps of a selection.
//
//   for (const auto& side : impl.stratigraphic_surfaces)
//       if (*side.block_id == block.id() && side.side == 2) { ... }
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/background/background_solid.h"
#include "platform/basic/uuid.h"
#include "platform/geosciences/stratigraphic_model.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

struct StratigraphicSurfaceSide {
    // side values.
    static constexpr std::int32_t first_internal_side = 0;
    static constexpr std::int32_t second_internal_side = 1;
    static constexpr std::int32_t boundary_side = 2;

    // surface_id, block_id point into the model.
    const uuid* surface_id{nullptr};
    // mesh: the surface in the block's stratigraphic coordinates, its
    // polygons carrying the block-mesh facet of each triangle. Its own uuid
    // names it in the background mesh.
    std::unique_ptr<TriangulatedSurface<3>> mesh;
    const uuid* block_id{nullptr};
    // 0, 1: the two sides of an internal surface of the block (0 the side
    // its normals point to); 2: a boundary surface of the block.
    std::int32_t side{boundary_side};
};

// ModelInserterState: what the steps of a selection read (and the
// background mesh they change).
struct ModelInserterState {
    const StratigraphicModel& model;
    std::vector<StratigraphicSurfaceSide> stratigraphic_surfaces;
    std::unique_ptr<BackgroundSolid> bmesh;
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> xyz_surfaces;
};

}  // namespace detail
}  // namespace lithra
