#include "platform/background/background_solid_painter.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {

void BackgroundSolidPainter::check(const PaintedVolume& volume) {
    if (volume.boundary_mesh_ids.empty() && volume.internal_meshes.empty()) {
        throw QuarzelException(
            "[BackgroundSolidPainter::paint_volume] No mesh was listed to enclose the "
            "volume of block ",
            volume.block_id.string(), ".");
    }
    auto check_inserted = [&](const uuid& mesh_id) {
        if (!background_.kernel().has_surface(mesh_id)) {
            throw QuarzelException("[BackgroundSolidPainter::paint_volume] Mesh ",
                                   mesh_id.string(),
                                   " was not inserted into the background solid.");
        }
    };
    for (const auto& mesh_id : volume.boundary_mesh_ids)
        check_inserted(mesh_id);
    for (const auto& pair : volume.internal_meshes)
        check_inserted(pair.first.get().id());
}

void BackgroundSolidPainter::paint_volume(
    const uuid& block_id, absl::Span<const uuid> boundary_mesh_ids,
    absl::Span<const InternalMeshPair> internal_meshes) {
    check(PaintedVolume{block_id,
                        {boundary_mesh_ids.begin(), boundary_mesh_ids.end()},
                        {internal_meshes.begin(), internal_meshes.end()}});
    // Painting reads and writes the kernel only: the solid's pending update
    // runs meanwhile.
    background_.alongside_update(
        [&](ExactTetrahedra&) { paint(block_id, boundary_mesh_ids, internal_meshes); });
}

void BackgroundSolidPainter::paint_volumes(absl::Span<const PaintedVolume> volumes) {
    for (const auto& volume : volumes)
        check(volume);
    if (volumes.empty())
        return;
    background_.alongside_update([&](ExactTetrahedra&) { paint_all(volumes); });
}

namespace {

// Masks: one bit per volume of a batch.
using VolumeMask = std::uint64_t;
constexpr std::size_t volumes_per_batch = 64;

// RegionBorder: fine regions `a` and `b` (b is the outside for a border
// facet) meet across facets that are walls of the volumes in `walls`.
struct RegionBorder {
    index_t a;
    index_t b;
    VolumeMask walls;
    bool operator==(const RegionBorder& other) const {
        return a == other.a && b == other.b && walls == other.walls;
    }
    template <typename H>
    friend H AbslHashValue(H h, const RegionBorder& border) {
        return H::combine(std::move(h), border.a, border.b, border.walls);
    }
};

index_t find_root(std::vector<index_t>& parent, index_t r) {
    while (parent[r] != r) {
        parent[r] = parent[parent[r]];
        r = parent[r];
    }
    return r;
}

// RegionLinks: for each region, the regions next to it, and whether the
// facets between them are walls (crossing one changes inside/outside).
using RegionLinks = absl::flat_hash_map<index_t, absl::flat_hash_set<std::pair<index_t, bool>>>;

// spread_parity: parity (0 outside, 1 inside; -1 while unknown) from
// `outside` to every region linked to it, refusing a volume whose walls
// make a region both.
void spread_parity(const RegionLinks& links, index_t outside,
                   std::vector<signed char>& parity) {
    parity[outside] = 0;
    std::deque<index_t> queue{outside};
    while (!queue.empty()) {
        const index_t region = queue.front();
        queue.pop_front();
        const signed char own = parity[region];
        const auto found = links.find(region);
        if (found == links.end())
            continue;
        for (const auto& [next, crossing] : found->second) {
            const signed char expected = static_cast<signed char>(own ^ crossing);
            if (parity[next] < 0) {
                parity[next] = expected;
                queue.push_back(next);
            } else if (parity[next] != expected) {
                throw QuarzelException(
                    "[BackgroundSolidPainter::paint_volume] The listed meshes do not "
                    "enclose a volume consistently.");
            }
        }
    }
}

// flood_regions: the region of each tetrahedron, grown across the facets
// whose bit in `wall_bits` is clear; a region is named by
// name_of_seed(its first tetrahedron), called once per region in order.
template <typename Name>
std::vector<index_t> flood_regions(absl::Span<const std::array<index_t, 4>> adjacencies,
                                   const std::vector<unsigned char>& wall_bits,
                                   Name&& name_of_seed) {
    const auto nb = static_cast<index_t>(adjacencies.size());
    std::vector<index_t> region_of(nb, NO_ID);
    std::vector<index_t> stack;
    for (index_t seed = 0; seed < nb; ++seed) {
        if (region_of[seed] != NO_ID)
            continue;
        const index_t name = name_of_seed(seed);
        region_of[seed] = name;
        stack.push_back(seed);
        while (!stack.empty()) {
            const index_t t = stack.back();
            stack.pop_back();
            for (local_index_t f = 0; f < 4; ++f) {
                const index_t other = adjacencies[t][f];
                if (other == NO_ID || ((wall_bits[t] >> f) & 1u) || region_of[other] != NO_ID)
                    continue;
                region_of[other] = name;
                stack.push_back(other);
            }
        }
    }
    return region_of;
}

// for_each_wall_of_tetrahedra: visit(t, f, sorted vertices) for each facet
// f of each tetrahedron t whose vertices all lie on the walls
// (`wall_vertices` marks them); visit looks the facet up. Only a facet with
// its three vertices on walls needs the lookup.
template <typename Visit>
void for_each_wall_of_tetrahedra(absl::Span<const std::array<index_t, 4>> tetrahedra,
                                 const std::vector<bool>& wall_vertices, Visit&& visit) {
    for (index_t t = 0; t < tetrahedra.size(); ++t) {
        const auto& tet = tetrahedra[t];
        const int nb_on_wall = wall_vertices[tet[0]] + wall_vertices[tet[1]] +
                               wall_vertices[tet[2]] + wall_vertices[tet[3]];
        if (nb_on_wall < 3)
            continue;
        for (local_index_t f = 0; f < 4; ++f) {
            // With three vertices on walls, only the facet opposite the
            // fourth can be one.
            if (nb_on_wall == 3 && wall_vertices[tet[f]])
                continue;
            std::array<index_t, 3> facet;
            local_index_t k = 0;
            for (local_index_t v = 0; v < 4; ++v) {
                if (v != f)
                    facet[k++] = tet[v];
            }
            std::sort(facet.begin(), facet.end());
            visit(t, f, facet);
        }
    }
}

}  // namespace

void BackgroundSolidPainter::paint_all(absl::Span<const PaintedVolume> all_volumes) {
    ExactTetrahedra& kernel = background_.kernel();
    const index_t nb = kernel.nb_tetrahedra();
    const auto tetrahedra = kernel.tetrahedra();
    const auto adjacencies = kernel.adjacencies();
    // Blocks to add per tetrahedron, gathered over the batches, then added
    // in volume order as successive paintings would.
    std::vector<std::vector<index_t>> batch_regions;
    std::vector<std::vector<std::vector<index_t>>> batch_added;
    for (std::size_t first = 0; first < all_volumes.size(); first += volumes_per_batch) {
        const auto volumes = all_volumes.subspan(first, volumes_per_batch);
        absl::flat_hash_map<uuid, VolumeMask> mask_of_mesh;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            const VolumeMask bit = VolumeMask{1} << i;
            for (const auto& id : volumes[i].boundary_mesh_ids)
                mask_of_mesh[id] |= bit;
            for (const auto& pair : volumes[i].internal_meshes)
                mask_of_mesh[pair.first.get().id()] |= bit;
        }
        absl::flat_hash_map<std::array<index_t, 3>, VolumeMask> wall_facets;
        kernel.for_each_tagged_facet(
            [&](const std::array<index_t, 3>& vertices, const FacetTags& tags) {
                VolumeMask mask = 0;
                for (const auto& polygon : tags) {
                    const auto found = mask_of_mesh.find(polygon.mesh_id);
                    if (found != mask_of_mesh.end())
                        mask |= found->second;
                }
                if (mask != 0)
                    wall_facets.emplace(vertices, mask);
            });
        // Wall bits per tetrahedron facet, and the masks of the wall facets
        // in (tetrahedron, facet) order.
        std::vector<unsigned char> wall_bits(nb, 0);
        std::vector<VolumeMask> wall_masks;
        {
            std::vector<bool> on_wall(kernel.nb_vertices(), false);
            for (const auto& entry : wall_facets) {
                for (index_t v : entry.first)
                    on_wall[v] = true;
            }
            for_each_wall_of_tetrahedra(
                tetrahedra, on_wall,
                [&](index_t t, local_index_t f, const std::array<index_t, 3>& facet) {
                    const auto found = wall_facets.find(facet);
                    if (found == wall_facets.end())
                        return;
                    wall_bits[t] |= static_cast<unsigned char>(1u << f);
                    wall_masks.push_back(found->second);
                });
        }
        // Fine regions, grown across the facets that are walls of no
        // volume, numbered from 0.
        index_t nb_regions = 0;
        const std::vector<index_t> fine = flood_regions(
            adjacencies, wall_bits, [&nb_regions](index_t) { return nb_regions++; });
        // Where fine regions meet, and which volumes have walls there.
        const index_t outside = nb_regions;
        absl::flat_hash_set<RegionBorder> borders;
        {
            std::size_t next_mask = 0;
            for (index_t t = 0; t < nb; ++t) {
                for (local_index_t f = 0; f < 4; ++f) {
                    const bool wall = (wall_bits[t] >> f) & 1u;
                    const VolumeMask mask = wall ? wall_masks[next_mask++] : 0;
                    const index_t other = adjacencies[t][f];
                    if (other == NO_ID) {
                        borders.insert(RegionBorder{fine[t], outside, mask});
                    } else if (other > t && fine[other] != fine[t]) {
                        borders.insert(RegionBorder{std::min(fine[t], fine[other]),
                                                    std::max(fine[t], fine[other]), mask});
                    }
                }
            }
        }
        // Per volume: its regions are the fine ones merged across the
        // borders that are not its walls; parity as in paint().
        std::vector<std::vector<index_t>> region_added(nb_regions);
        std::vector<index_t> parent(nb_regions + 1);
        std::vector<signed char> parity(nb_regions + 1);
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            const VolumeMask bit = VolumeMask{1} << i;
            for (index_t r = 0; r <= nb_regions; ++r)
                parent[r] = r;
            for (const auto& border : borders) {
                if (border.b != outside && !(border.walls & bit)) {
                    const index_t ra = find_root(parent, border.a);
                    const index_t rb = find_root(parent, border.b);
                    if (ra != rb)
                        parent[std::max(ra, rb)] = std::min(ra, rb);
                }
            }
            RegionLinks links;
            for (const auto& border : borders) {
                const index_t ra = find_root(parent, border.a);
                const bool crossing = (border.walls & bit) != 0;
                if (border.b == outside) {
                    links[outside].emplace(ra, crossing);
                    links[ra].emplace(outside, crossing);
                    continue;
                }
                const index_t rb = find_root(parent, border.b);
                if (ra == rb)
                    continue;
                links[ra].emplace(rb, true);
                links[rb].emplace(ra, true);
            }
            std::fill(parity.begin(), parity.end(), static_cast<signed char>(-1));
            spread_parity(links, outside, parity);
            for (index_t r = 0; r < nb_regions; ++r) {
                if (parity[find_root(parent, r)] == 1)
                    region_added[r].push_back(static_cast<index_t>(first + i));
            }
        }
        batch_regions.push_back(std::move(fine));
        batch_added.push_back(std::move(region_added));
    }
    // Nothing failed: paint, volumes in order.
    for (index_t t = 0; t < nb; ++t) {
        bool inside_any = false;
        for (std::size_t batch = 0; batch < batch_regions.size(); ++batch)
            inside_any |= !batch_added[batch][batch_regions[batch][t]].empty();
        if (!inside_any)
            continue;
        BlockList blocks = kernel.blocks(t);
        bool changed = false;
        for (std::size_t batch = 0; batch < batch_regions.size(); ++batch) {
            for (const index_t volume : batch_added[batch][batch_regions[batch][t]]) {
                const uuid& id = all_volumes[volume].block_id;
                if (std::find(blocks.begin(), blocks.end(), id) != blocks.end())
                    continue;
                blocks.push_back(id);
                changed = true;
            }
        }
        if (changed)
            kernel.set_blocks(t, std::move(blocks));
    }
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
        std::vector<bool> on_wall(kernel.nb_vertices(), false);
        for (const auto& facet : wall_facets) {
            for (index_t v : facet)
                on_wall[v] = true;
        }
        for_each_wall_of_tetrahedra(
            tetrahedra, on_wall,
            [&](index_t t, local_index_t f, const std::array<index_t, 3>& facet) {
                if (wall_facets.contains(facet))
                    wall_bits[t] |= static_cast<unsigned char>(1u << f);
            });
    }
    auto is_wall = [&](index_t t, local_index_t f) { return (wall_bits[t] >> f) & 1u; };

    // Regions, grown across facets that are not walls; a region is named
    // by its first tetrahedron.
    const std::vector<index_t> region_of =
        flood_regions(adjacencies, wall_bits, [](index_t seed) { return seed; });
    // Region graph: an edge of parity 1 across each remaining wall, and from
    // the outside (index nb) to each region with a border facet. Regions are
    // few, and so are their distinct links: the links are kept once.
    const index_t outside = nb;
    RegionLinks links;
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
    spread_parity(links, outside, parity);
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
