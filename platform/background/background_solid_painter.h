// background_solid_painter.h: paints the tetrahedra of a background solid
// with the block enclosed by some of the surfaces inserted into it.
//
//   detail::BackgroundSolidPainter painter{background};
//   painter.paint_volume(block_id, {top.id(), bottom.id(), sides.id()}, {});
//   background.component_blocks(tetrahedron);   // holds block_id inside
//
// Rule, which needs no orientation of the surfaces. The listed meshes are
// the boundary meshes and the meshes of the internal pairs. A facet is a
// wall when it lies on a listed mesh.
// 1. Regions are the maximal sets of tetrahedra connected across facets that
//    are not walls.
// 2. A wall with the same region on both sides (a slit: a surface ending
//    inside a region) is ignored.
// 3. The outside of the solid is one more region, reached from the
//    tetrahedra through their border facets (crossing a wall there when the
//    border facet is a wall).
// 4. A region is inside when a path from the outside to it crosses the
//    remaining walls an odd number of times. A region reached with both
//    parities means the listed meshes do not enclose a volume consistently:
//    QuarzelException, and nothing is painted.
// So a closed shell paints its inside whatever its triangles' orientation,
// two nested shells paint the space between them and not the innermost hole,
// a surface ending inside the volume does not split it, and two or more
// meshes that close a shell together enclose what they close. The flag of an
// internal pair does not change the rule: both meshes of an internal surface
// are walls like boundary meshes. Meshes not listed never stop the painting.
// The block uuid is added once to component_blocks of every inside
// tetrahedron; blocks painted before stay.
// paint_volume throws QuarzelException, painting nothing, when no mesh is
// listed or a listed mesh was not inserted into the solid (the message names
// its id), and when the meshes do not enclose a volume consistently.
// paint_volumes paints several blocks as paint_volume would one after the
// other, in one pass over the solid for all of them: regions are grown once
// across the facets that are walls of no block, and each block then only
// merges and links those regions. It checks every block first and throws
// the same messages, painting nothing at all when any block fails.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <absl/types/span.h>

#include "platform/background/background_solid.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace detail {

using InternalMeshPair =
    std::pair<std::reference_wrapper<const TriangulatedSurface<3>>, bool>;

// PaintedVolume: one block and the meshes that enclose it, as paint_volume
// takes them.
struct PaintedVolume {
    uuid block_id;
    std::vector<uuid> boundary_mesh_ids;
    std::vector<InternalMeshPair> internal_meshes;
};

class BackgroundSolidPainter {
public:
    explicit BackgroundSolidPainter(BackgroundSolid& background)
        : background_(background) {}

    void paint_volume(const uuid& block_id, absl::Span<const uuid> boundary_mesh_ids,
                      absl::Span<const InternalMeshPair> internal_meshes);
    void paint_volumes(absl::Span<const PaintedVolume> volumes);

private:
    void check(const PaintedVolume& volume);
    void paint(const uuid& block_id, absl::Span<const uuid> boundary_mesh_ids,
               absl::Span<const InternalMeshPair> internal_meshes);
    void paint_all(absl::Span<const PaintedVolume> volumes);

    BackgroundSolid& background_;
};

}  // namespace detail
}  // namespace lithra
