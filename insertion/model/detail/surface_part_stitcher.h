// surface_part_stitcher.h: the second step of a model-inserter selection:
// each extracted part is filed under each of its blocks, its intersections
// sorted into those towards the interior of that block and those towards
// its exterior; then, block by block, parts that meet along a model surface
// from opposite sides are stitched into one.
//
//   auto parts = detail::split_and_classify(state, std::move(extracted));
//   for (auto& entry : parts) detail::stitch_block_parts(entry.second);
//
// Classification of an intersection with the stratigraphic mesh M of a
// record of the inserter: a boundary mesh of block B is towards the interior
// when the part lies in B, else towards the exterior; a side mesh of an
// internal surface is towards the interior when the part lies on that side
// (the triangle's normal side for side 0, the other side for side 1).
// Intersections with surfaces selected earlier are dropped.
//
// Stitching rule: a seed is a part with intersections towards the interior
// only that other parts reach from the exterior on the same background
// edges. Its partners, over all surfaces it meets, are stitched onto one
// copy of the seed, reversed when they ran along the shared edges in the
// same direction as the seed, so that the merged surface is consistently
// oriented; the seed and its partners leave the list and the merged part is
// appended; the search starts again until no seed is left.
#pragma once

#include <vector>

#include "insertion/model/detail/surface_part_extractor.h"

namespace lithra {
namespace detail {

struct SurfacePart {
    std::unique_ptr<TriangulatedSurface<3>> mesh;
    PartIntersections interior_intersections;
    PartIntersections exterior_intersections;
    // merged_into: index, in the same block list, of the part this part was
    // stitched into; NO_ID while it stands alone.
    index_t merged_into{NO_ID};
};

using BlockSurfaceParts = absl::flat_hash_map<uuid, std::vector<SurfacePart>>;

// split_and_classify: one classified copy of each extracted part per block
// it lies in, filed under that block in extraction order.
BlockSurfaceParts split_and_classify(const ModelInserterState& state,
                                     std::vector<ExtractedSurfacePart> extracted);

// stitch_block_parts stitches the parts of one block list in place.
// Throws QuarzelException "[surface_parts_common_intersections] ..." when a
// part listed as a partner has no intersection left in common with the part
// it is stitched onto.
void stitch_block_parts(std::vector<SurfacePart>& parts);

// surface_parts_common_intersections: the pairs (index in the exterior list
// of `to_stitch` under `surface`, index in the interior list of `stitch_on`
// under `surface`) on the same background edge, filling `vertex_map` (one
// entry per vertex of to_stitch, NO_ID when unmapped) with the vertices of
// stitch_on they meet. Throws QuarzelException when to_stitch has no
// exterior, or stitch_on no interior, intersection with the surface.
std::vector<std::pair<index_t, index_t>> surface_parts_common_intersections(
    const SurfacePart& to_stitch, const SurfacePart& stitch_on, const uuid& surface,
    absl::Span<index_t> vertex_map);

}  // namespace detail
}  // namespace lithra
