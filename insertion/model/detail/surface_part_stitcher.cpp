/*
 * Turns extracted parts into per-block parts and joins parts that belong together.
 * split_and_classify gives each block of a part its own mesh and sorts the part's intersections
 * into interior and exterior ones. stitch_block_parts then repeatedly picks a seed part with only
 * interior intersections and appends every part whose exterior intersections share a background
 * edge with them. It keeps the merged copy in place of the seed and the appended parts.
 * surface_parts_common_intersections pairs the intersections along which two parts are glued and
 * fixes the vertices they share.
 */
#include "insertion/model/detail/surface_part_stitcher.h"

#include <algorithm>

#include <absl/container/flat_hash_set.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"

namespace lithra {
namespace detail {
namespace {

// Intersections under ids with no stratigraphic surface record are dropped. For a boundary record,
// every intersection goes the same way: interior when the record's block is among the part's
// blocks. For an internal record, each intersection is judged by the side on which the part
// triangle's far vertex lies.
SurfacePart classify(const ModelInserterState& state,
                     std::unique_ptr<TriangulatedSurface<3>> mesh,
                     const PartIntersections& intersections, const PartBlocks& blocks) {
    SurfacePart part;
    for (const auto& record : state.stratigraphic_surfaces) {
        const uuid& id = record.mesh->id();
        const auto found = intersections.find(id);
        if (found == intersections.end())
            continue;
        if (record.side == StratigraphicSurfaceSide::boundary_side) {
            const bool inside =
                std::find(blocks.begin(), blocks.end(), *record.block_id) != blocks.end();
            auto& target =
                inside ? part.interior_intersections : part.exterior_intersections;
            auto& list = target[id];
            list.insert(list.end(), found->second.begin(), found->second.end());
            continue;
        }
        for (const auto& entry : found->second) {
            const Triangle<3> triangle = record.mesh->triangle(entry.surface_polygon);
            // The edge before the part edge starts at the triangle's third vertex, the one off the
            // background edge.
            const index_t opposite = mesh->polygon_edge_vertex(
                mesh->previous_polygon_edge(entry.part_edge), 0);
            const Side side = point_side_to_triangle(mesh->point(opposite), triangle);
            // Interior when the vertex is on the positive side and the record is the first
            // internal side, or when neither holds. For example, a negative side with
            // first_internal_side gives exterior.
            const bool interior =
                (side == Side::positive) ==
                (record.side == StratigraphicSurfaceSide::first_internal_side);
            (interior ? part.interior_intersections : part.exterior_intersections)[id]
                .push_back(entry);
        }
    }
    part.mesh = std::move(mesh);
    return part;
}

// fresh_copy: a deep copy of the mesh under a new uuid: the converted
// surfaces are told apart by their ids when the model is rebuilt.
std::unique_ptr<TriangulatedSurface<3>> fresh_copy(const TriangulatedSurface<3>& mesh) {
    auto copy = mesh.clone();
    TriangulatedSurfaceBuilder<3>::create(*copy)->set_id(uuid{});
    return copy;
}

bool shares_edge(const std::vector<PartIntersection>& a,
                 const std::vector<PartIntersection>& b) {
    // If either list is empty, the result is false.
    absl::flat_hash_set<index_t> edges;
    for (const auto& entry : a)
        edges.insert(entry.bmesh_edge);
    for (const auto& entry : b) {
        if (edges.contains(entry.bmesh_edge))
            return true;
    }
    return false;
}

// partners: the other parts whose exterior intersections under `surface`
// share a background edge with the interior ones of `seed`.
std::vector<index_t> partners(const std::vector<SurfacePart>& parts, index_t seed,
                              const uuid& surface) {
    std::vector<index_t> result;
    // at throws when the seed has no interior intersections under surface; both callers pass keys
    // taken from that map.
    const auto& interior = parts[seed].interior_intersections.at(surface);
    for (index_t j = 0; j < parts.size(); ++j) {
        if (j == seed)
            continue;
        const auto found = parts[j].exterior_intersections.find(surface);
        if (found != parts[j].exterior_intersections.end() &&
            shares_edge(interior, found->second)) {
            result.push_back(j);
        }
    }
    return result;
}

// Returns the first part in index order with interior intersections, no exterior ones and at least
// one partner; NO_ID ends the stitching loop.
index_t find_seed(const std::vector<SurfacePart>& parts) {
    for (index_t p = 0; p < parts.size(); ++p) {
        const auto& part = parts[p];
        if (part.interior_intersections.empty() || !part.exterior_intersections.empty())
            continue;
        for (const auto& entry : part.interior_intersections) {
            if (!partners(parts, p, entry.first).empty())
                return p;
        }
    }
    return NO_ID;
}

// Swapping corners 1 and 2 of (a, b, c) gives (a, c, b). Its edge 0 is the old edge 2, its edge 2
// the old edge 0, and its edge 1 the old edge 1 reversed.
local_index_t remap_edge(local_index_t edge, bool flip) {
    if (!flip)
        return edge;
    return edge == 0 ? 2 : edge == 2 ? 0 : 1;
}

// Moves an intersection of the appended part to its index in the merged mesh. A flip also reverses
// the edge, so same_orientation is negated.
PartIntersection shifted(PartIntersection entry, index_t offset, bool flip) {
    entry.part_edge.polygon_id += offset;
    entry.part_edge.edge_id = remap_edge(entry.part_edge.edge_id, flip);
    if (flip)
        entry.same_orientation = !entry.same_orientation;
    return entry;
}

// stitch appends `to_stitch` to `stitch_on` along `surface`.
void stitch(const SurfacePart& to_stitch, SurfacePart& stitch_on, const uuid& surface) {
    const auto& x_mesh = *to_stitch.mesh;
    auto& m_mesh = *stitch_on.mesh;
    auto builder = TriangulatedSurfaceBuilder<3>::create(m_mesh);
    // vertex_map sends vertices of to_stitch to vertices of stitch_on. The pairing sets those on
    // the seam; the rest become new points below.
    absl::InlinedVector<index_t, 64> vertex_map(x_mesh.nb_vertices(), NO_ID);
    const auto pairs = surface_parts_common_intersections(to_stitch, stitch_on, surface,
                                                          absl::MakeSpan(vertex_map));
    if (pairs.empty()) {
        throw QuarzelException(
            "[surface_parts_common_intersections] The part to stitch has no "
            "intersection left in common with the part to stitch on along surface ",
            surface.string(), ".");
    }
    const auto& x_exterior = to_stitch.exterior_intersections.at(surface);
    const auto& m_interior = stitch_on.interior_intersections.at(surface);
    // Equal flags mean both part edges run the same way along the background edge. Neighbours with
    // consistent orientation run a shared edge in opposite directions, so to_stitch is flipped.
    // Only the first pair decides.
    const bool flip = m_interior.at(pairs.front().second).same_orientation ==
                      x_exterior.at(pairs.front().first).same_orientation;

    // offset is the index that the first appended triangle receives.
    const index_t offset = m_mesh.nb_polygons();
    for (index_t t = 0; t < x_mesh.nb_polygons(); ++t) {
        std::array<index_t, 3> corners;
        const auto vertices = x_mesh.polygon_vertices(t);
        for (local_index_t k = 0; k < 3; ++k) {
            index_t& mapped = vertex_map[vertices[k]];
            if (mapped == NO_ID)
                mapped = builder->create_point(x_mesh.point(vertices[k]));
            corners[k] = mapped;
        }
        if (flip)
            std::swap(corners[1], corners[2]);
        builder->create_triangle(corners);
    }
    // Adjacency inside to_stitch is copied with remapped edge ids; links to stitch_on's triangles
    // are made only along the pairs.
    for (index_t t = 0; t < x_mesh.nb_polygons(); ++t) {
        for (local_index_t j = 0; j < 3; ++j) {
            if (const auto adjacent = x_mesh.polygon_adjacent({t, j})) {
                builder->set_polygon_adjacent({offset + t, remap_edge(j, flip)},
                                              offset + *adjacent);
            }
        }
    }
    absl::flat_hash_set<index_t> used_exterior;
    absl::flat_hash_set<index_t> used_interior;
    // Each pair joins the appended triangle to stitch_on's triangle on the same background edge,
    // in both directions.
    for (const auto& pair : pairs) {
        const PolygonEdge p = x_exterior.at(pair.first).part_edge;
        const PolygonEdge q = m_interior.at(pair.second).part_edge;
        builder->set_polygon_adjacent({offset + p.polygon_id, remap_edge(p.edge_id, flip)},
                                      q.polygon_id);
        builder->set_polygon_adjacent(q, offset + p.polygon_id);
        used_exterior.insert(pair.first);
        used_interior.insert(pair.second);
    }

    // Exterior intersections of to_stitch carry over, shifted to merged indices, except the ones
    // used under surface.
    for (const auto& entry : to_stitch.exterior_intersections) {
        auto& target = stitch_on.exterior_intersections[entry.first];
        for (index_t i = 0; i < entry.second.size(); ++i) {
            if (entry.first == surface && used_exterior.contains(i))
                continue;
            target.push_back(shifted(entry.second[i], offset, flip));
        }
        // The empty key is erased so that find_seed does not count it as an exterior intersection.
        if (target.empty())
            stitch_on.exterior_intersections.erase(entry.first);
    }
    {
        // The interior intersections of stitch_on that were glued under surface are dropped; the
        // rest keep their order.
        auto& list = stitch_on.interior_intersections.at(surface);
        std::vector<PartIntersection> kept;
        for (index_t j = 0; j < list.size(); ++j) {
            if (!used_interior.contains(j))
                kept.push_back(list[j]);
        }
        list = std::move(kept);
    }
    for (const auto& entry : to_stitch.interior_intersections) {
        auto& target = stitch_on.interior_intersections[entry.first];
        for (const auto& intersection : entry.second)
            target.push_back(shifted(intersection, offset, flip));
    }
    // The key is removed when nothing is left, so partners and find_seed no longer see surface as
    // open.
    if (stitch_on.interior_intersections.at(surface).empty())
        stitch_on.interior_intersections.erase(surface);
}

}  // namespace

BlockSurfaceParts split_and_classify(const ModelInserterState& state,
                                     std::vector<ExtractedSurfacePart> extracted) {
    BlockSurfaceParts result;
    for (auto& part : extracted) {
        const std::size_t n = part.blocks.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The last block takes the original mesh, each earlier block a fresh copy under a new
            // uuid; a part on three blocks gives two copies and the original.
            auto mesh = i + 1 == n ? std::move(part.mesh) : fresh_copy(*part.mesh);
            // Every copy is classified with the same intersections and the whole block list.
            result[part.blocks[i]].push_back(
                classify(state, std::move(mesh), part.intersections, part.blocks));
        }
    }
    return result;
}

std::vector<std::pair<index_t, index_t>> surface_parts_common_intersections(
    const SurfacePart& to_stitch, const SurfacePart& stitch_on, const uuid& surface,
    absl::Span<index_t> vertex_map) {
    const auto exterior = to_stitch.exterior_intersections.find(surface);
    if (exterior == to_stitch.exterior_intersections.end()) {
        throw QuarzelException(
            "[surface_parts_common_intersections] Surface to stitch should have "
            "intersections towards exterior with surface ",
            surface.string());
    }
    const auto interior = stitch_on.interior_intersections.find(surface);
    if (interior == stitch_on.interior_intersections.end()) {
        throw QuarzelException(
            "[surface_parts_common_intersections] Surface to stitch on should have "
            "intersections towards interior with surface ",
            surface.string());
    }
    std::vector<std::pair<index_t, index_t>> pairs;
    // Every exterior and interior pair on the same background edge is taken, in nested index
    // order.
    for (index_t i = 0; i < exterior->second.size(); ++i) {
        const auto& x = exterior->second[i];
        for (index_t j = 0; j < interior->second.size(); ++j) {
            const auto& m = interior->second[j];
            if (x.bmesh_edge != m.bmesh_edge)
                continue;
            pairs.emplace_back(i, j);
            for (local_index_t k = 0; k < 2; ++k) {
                const index_t xv = to_stitch.mesh->polygon_edge_vertex(x.part_edge, k);
                if (vertex_map[xv] != NO_ID)
                    continue;
                // Equal flags map end k to end k, otherwise to 1 - k: with x true and m false, x's
                // first vertex maps to m's second. A vertex that is already mapped keeps its first
                // mapping.
                const local_index_t mk =
                    x.same_orientation == m.same_orientation ? k : 1 - k;
                vertex_map[xv] = stitch_on.mesh->polygon_edge_vertex(m.part_edge, mk);
            }
        }
    }
    return pairs;
}

void stitch_block_parts(std::vector<SurfacePart>& parts) {
    for (index_t seed = find_seed(parts); seed != NO_ID; seed = find_seed(parts)) {
        std::vector<uuid> keys;
        // The keys are copied because push_back below can reallocate parts and invalidate
        // references into the seed.
        for (const auto& entry : parts[seed].interior_intersections)
            keys.push_back(entry.first);
        // One merged part per seed: every partner, along whichever surface
        // it meets the seed, is stitched onto the same copy of the seed, so
        // the seed's triangles are never given twice.
        index_t merged = NO_ID;
        for (const uuid& surface : keys) {
            const auto listed = partners(parts, seed, surface);
            if (listed.empty())
                continue;
            if (merged == NO_ID) {
                SurfacePart copy;
                copy.mesh = fresh_copy(*parts[seed].mesh);
                copy.interior_intersections = parts[seed].interior_intersections;
                copy.exterior_intersections = parts[seed].exterior_intersections;
                parts.push_back(std::move(copy));
                merged = static_cast<index_t>(parts.size() - 1);
            }
            for (const index_t j : listed) {
                // merged_into chains lead from a stitched part to the part it went into. Following
                // them skips parts already stitched this round, including merged itself, which
                // gains exterior intersections as partners are added.
                index_t representative = j;
                while (parts.at(representative).merged_into != NO_ID)
                    representative = parts.at(representative).merged_into;
                if (representative == merged)
                    continue;
                // Marked before stitching, so the part is dropped by the compaction below.
                parts[representative].merged_into = merged;
                stitch(parts[representative], parts[merged], surface);
            }
            // The seed is dropped too; the merged copy takes its place.
            parts[seed].merged_into = merged;
        }
        // Compaction keeps only parts with no merged_into, so no chain survives into the next
        // round, whose indices differ.
        std::vector<SurfacePart> kept;
        kept.reserve(parts.size());
        for (auto& part : parts) {
            if (part.merged_into == NO_ID)
                kept.push_back(std::move(part));
        }
        parts = std::move(kept);
    }
}

}  // namespace detail
}  // namespace lithra
