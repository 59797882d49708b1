#include "platform/background/background_solid_painter.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {

void BackgroundSolidPainter::paint_volume(
    const uuid& block_id, absl::Span<const uuid> boundary_mesh_ids,
    absl::Span<const InternalMeshPair> internal_meshes) {
    if (boundary_mesh_ids.empty() && internal_meshes.empty()) {
        throw QuarzelException(
            "[BackgroundSolidPainter::paint_volume] No mesh was listed to enclose the "
            "volume of block ",
            block_id.string(), ".");
    }
    auto check_inserted = [&](const uuid& mesh_id) {
        if (!background_.kernel().has_surface(mesh_id)) {
            throw QuarzelException("[BackgroundSolidPainter::paint_volume] Mesh ",
                                   mesh_id.string(),
                                   " was not inserted into the background solid.");
        }
    };
    for (const auto& mesh_id : boundary_mesh_ids)
        check_inserted(mesh_id);
    for (const auto& pair : internal_meshes)
        check_inserted(pair.first.get().id());
    // Painting reads and writes the kernel only: the solid's pending update
    // runs meanwhile.
    background_.alongside_update(
        [&](ExactTetrahedra&) { paint(block_id, boundary_mesh_ids, internal_meshes); });
}

void BackgroundSolidPainter::paint(const uuid& block_id,
                                   absl::Span<const uuid> boundary_mesh_ids,
                                   absl::Span<const InternalMeshPair> internal_meshes) {
    absl::flat_hash_set<uuid> listed(boundary_mesh_ids.begin(), boundary_mesh_ids.end());
    for (const auto& pair : internal_meshes)
        listed.insert(pair.first.get().id());
    ExactTetrahedra& kernel = background_.kernel();
    const index_t nb = kernel.nb_tetrahedra();
    const auto tetrahedra = kernel.tetrahedra();
    const auto adjacencies = kernel.adjacencies();
    // Walls, found once: the tagged facets on a listed mesh, then one bit
    // per tetrahedron facet.
    absl::flat_hash_set<std::array<index_t, 3>> wall_facets;
    kernel.for_each_tagged_facet(
        [&](const std::array<index_t, 3>& vertices, const FacetTags& tags) {
            for (const auto& polygon : tags) {
                if (listed.contains(polygon.mesh_id)) {
                    wall_facets.insert(vertices);
                    return;
                }
            }
        });
    std::vector<unsigned char> wall_bits(nb, 0);
    if (!wall_facets.empty()) {
        // Only a facet whose three vertices are on walls needs the lookup.
        std::vector<bool> on_wall(kernel.nb_vertices(), false);
        for (const auto& facet : wall_facets) {
            for (index_t v : facet)
                on_wall[v] = true;
        }
        for (index_t t = 0; t < nb; ++t) {
            const auto& tet = tetrahedra[t];
            const int nb_on_wall =
                on_wall[tet[0]] + on_wall[tet[1]] + on_wall[tet[2]] + on_wall[tet[3]];
            if (nb_on_wall < 3)
                continue;
            for (local_index_t f = 0; f < 4; ++f) {
                // With three vertices on walls, only the facet opposite the
                // fourth can be one.
                if (nb_on_wall == 3 && on_wall[tet[f]])
                    continue;
                std::array<index_t, 3> facet;
                local_index_t k = 0;
                for (local_index_t v = 0; v < 4; ++v) {
                    if (v != f)
                        facet[k++] = tet[v];
                }
                std::sort(facet.begin(), facet.end());
                if (wall_facets.contains(facet))
                    wall_bits[t] |= static_cast<unsigned char>(1u << f);
            }
        }
    }
    auto is_wall = [&](index_t t, local_index_t f) { return (wall_bits[t] >> f) & 1u; };

    // Regions, grown across facets that are not walls; a region is named
    // by its first tetrahedron.
    std::vector<index_t> region_of(nb, NO_ID);
    std::vector<index_t> stack;
    for (index_t seed = 0; seed < nb; ++seed) {
        if (region_of[seed] != NO_ID)
            continue;
        region_of[seed] = seed;
        stack.push_back(seed);
        while (!stack.empty()) {
            const index_t t = stack.back();
            stack.pop_back();
            for (local_index_t f = 0; f < 4; ++f) {
                const index_t other = adjacencies[t][f];
                if (other == NO_ID || is_wall(t, f) || region_of[other] != NO_ID)
                    continue;
                region_of[other] = seed;
                stack.push_back(other);
            }
        }
    }
    // Region graph: an edge of parity 1 across each remaining wall, and from
    // the outside (index nb) to each region with a border facet. Regions are
    // few, and so are their distinct links: the links are kept once.
    const index_t outside = nb;
    absl::flat_hash_map<index_t, absl::flat_hash_set<std::pair<index_t, bool>>> links;
    auto link = [&](index_t a, index_t b, bool crossing) {
        links[a].emplace(b, crossing);
        links[b].emplace(a, crossing);
    };
    for (index_t t = 0; t < nb; ++t) {
        const index_t region = region_of[t];
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = adjacencies[t][f];
            if (other == NO_ID) {
                link(outside, region, is_wall(t, f));
                continue;
            }
            if (other < t)
                continue;
            const index_t other_region = region_of[other];
            if (other_region != region)
                link(region, other_region, true);
        }
    }
    // Parity by region name (a tetrahedron index, or `outside`); -1 while
    // unknown.
    std::vector<signed char> parity(nb + 1, -1);
    parity[outside] = 0;
    std::deque<index_t> queue{outside};
    while (!queue.empty()) {
        const index_t region = queue.front();
        queue.pop_front();
        const signed char own = parity[region];
        for (const auto& [next, crossing] : links[region]) {
            const signed char expected = static_cast<signed char>(own ^ crossing);
            if (parity[next] < 0) {
                parity[next] = expected;
                queue.push_back(next);
            } else if (parity[next] != expected) {
                throw QuarzelException(
                    "[BackgroundSolidPainter::paint_volume] The listed meshes do not "
                    "enclose a "
                    "volume consistently.");
            }
        }
    }
    for (index_t t = 0; t < nb; ++t) {
        if (parity[region_of[t]] != 1)
            continue;
        BlockList blocks = kernel.blocks(t);
        if (std::find(blocks.begin(), blocks.end(), block_id) != blocks.end())
            continue;
        blocks.push_back(block_id);
        kernel.set_blocks(t, std::move(blocks));
    }
}

}  // namespace detail
}  // namespace lithra
