#include "platform/background/background_solid_painter.h"

#include <deque>
#include <numeric>

#include <absl/container/flat_hash_set.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {
namespace {

index_t find_root(std::vector<index_t>& parent, index_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

}  // namespace

void BackgroundSolidPainter::paint_volume(
    const uuid& block_id, absl::Span<const uuid> boundary_mesh_ids,
    absl::Span<const InternalMeshPair> internal_meshes) {
    absl::flat_hash_set<uuid> listed(boundary_mesh_ids.begin(), boundary_mesh_ids.end());
    for (const auto& pair : internal_meshes)
        listed.insert(pair.first.get().id());
    ExactTetrahedra& kernel = background_.kernel();
    const index_t nb = kernel.nb_tetrahedra();
    auto is_wall = [&](index_t t, local_index_t f) {
        const auto& tet = kernel.tetrahedron(t);
        std::array<index_t, 3> facet;
        local_index_t k = 0;
        for (local_index_t v = 0; v < 4; ++v) {
            if (v != f)
                facet[k++] = tet[v];
        }
        const FacetTags* tags = kernel.facet_tags(facet);
        if (tags == nullptr)
            return false;
        for (const auto& polygon : *tags) {
            if (listed.contains(polygon.mesh_id))
                return true;
        }
        return false;
    };

    // Regions, joined across facets that are not walls.
    std::vector<index_t> parent(nb);
    std::iota(parent.begin(), parent.end(), 0);
    for (index_t t = 0; t < nb; ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = kernel.adjacent(t, f);
            if (other == NO_ID || other < t || is_wall(t, f))
                continue;
            parent[find_root(parent, t)] = find_root(parent, other);
        }
    }
    // Region graph: an edge of parity 1 across each remaining wall, and from
    // the outside (index nb) to each region with a border facet.
    const index_t outside = nb;
    std::vector<std::vector<std::pair<index_t, bool>>> links(nb + 1);
    for (index_t t = 0; t < nb; ++t) {
        const index_t region = find_root(parent, t);
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t other = kernel.adjacent(t, f);
            if (other == NO_ID) {
                const bool wall = is_wall(t, f);
                links[outside].emplace_back(region, wall);
                links[region].emplace_back(outside, wall);
                continue;
            }
            if (other < t)
                continue;
            const index_t other_region = find_root(parent, other);
            if (other_region == region)
                continue;
            links[region].emplace_back(other_region, true);
            links[other_region].emplace_back(region, true);
        }
    }
    std::vector<signed char> parity(nb + 1, -1);
    parity[outside] = 0;
    std::deque<index_t> queue{outside};
    while (!queue.empty()) {
        const index_t region = queue.front();
        queue.pop_front();
        for (const auto& [next, crossing] : links[region]) {
            const signed char expected =
                static_cast<signed char>(parity[region] ^ crossing);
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
        if (parity[find_root(parent, t)] != 1)
            continue;
        BlockList blocks = kernel.blocks(t);
        if (std::find(blocks.begin(), blocks.end(), block_id) != blocks.end())
            continue;
        blocks.push_back(block_id);
        kernel.set_blocks(t, std::move(blocks));
    }
    background_.update_blocks();
}

}  // namespace detail
}  // namespace lithra
