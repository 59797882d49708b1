// exact_tetrahedra_impl.h: the data of the exact kernel (private to it):
// homogeneous, interval and rounded points, tetrahedra with their adjacency,
// blocks and facet tags, and the cell complex kept between insertions.
//
//   ExactTetrahedra::Impl& mesh = ...;
//   const index_t v = mesh.add_vertex(point);   // homogeneous, interval, rounded
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/background/detail/candidate_search.h"
#include "platform/background/detail/cell_complex.h"
#include "platform/background/detail/exact_kernel_types.h"
#include "platform/background/detail/exact_tetrahedra.h"
#include "platform/background/detail/homogeneous_point.h"
#include "platform/background/detail/rounding_repair.h"
#include "platform/basic/huge_page_allocator.h"

namespace lithra {
namespace detail {

struct ExactTetrahedra::Impl {
    // The points in homogeneous integer coordinates, exact: the exact
    // stages of the predicates and the constructions use these.
    HugePageVector<HomogeneousPoint> homogeneous;
    // Tight intervals around the same points, for the filters. No rational
    // point is kept: exact_point() makes one when a check needs it.
    HugePageVector<ApproxKernel::Point_3> approx;
    HugePageVector<Point<3>> rounded;
    HugePageVector<std::array<index_t, 4>> tets;
    HugePageVector<std::array<index_t, 4>> adjacency;
    // Blocks: per tetrahedron, the index of its list among the distinct
    // lists (a few, where tetrahedra number in millions); 0 is the empty
    // list. A deque, so that a list handed out stays where it is.
    HugePageVector<std::uint32_t> block_of;
    std::deque<BlockList> block_lists{BlockList{}};
    absl::flat_hash_map<BlockList, std::uint32_t> block_list_index{{BlockList{}, 0}};
    HugePageVector<char> dead;
    exact_kernel::Key3Map<FacetTags> tags;
    // The inserted triangles, for the checks.
    absl::flat_hash_map<MeshPolygon, std::array<Point<3>, 3>> inserted;
    // The meshes inserted, even those with no triangle.
    absl::flat_hash_set<uuid> inserted_meshes;
    // Moves the doubles of the points the exact cuts made wherever their
    // nearest doubles flatten or invert a tetrahedron.
    RoundingRepair repair;
    ExactNumber initial_volume{0};
    // The border facets of the initial mesh, for the checks.
    std::vector<Kernel::Triangle_3> initial_border;
    TetrahedronGrid grid;
    // The convex cells of the tetrahedra: cell_of_tet[t] is tetrahedron t's
    // cell, -1 for a tetrahedron that is a cell of its own.
    exact_kernel::CellComplex complex;
    HugePageVector<int> cell_of_tet;

    void compute_adjacency();
    // block_list_id: the index of the list, added if new.
    std::uint32_t block_list_id(BlockList list) {
        auto [found, inserted] = block_list_index.try_emplace(
            list, static_cast<std::uint32_t>(block_lists.size()));
        if (inserted)
            block_lists.push_back(std::move(list));
        return found->second;
    }
    // compact drops the dead tetrahedra, the others keeping their order;
    // returns old index -> new index (NO_ID for a dead one).
    HugePageVector<index_t> compact();
    // replace_tetrahedra kills the tetrahedra of `region` and adds `new_tets`
    // (new_origins[i]: the region tetrahedron whose blocks new tet i takes,
    // new_cells[i]: its cell), linking them to each other and to the
    // neighbours of the region. The new tetrahedra must fill the region
    // conformingly.
    void replace_tetrahedra(const HugePageHashSet<index_t>& region,
                            const HugePageVector<std::array<index_t, 4>>& new_tets,
                            const HugePageVector<index_t>& new_origins,
                            const HugePageVector<int>& new_cells);
    // forget_cells makes every tetrahedron a cell of its own again.
    void forget_cells() {
        complex.clear();
        cell_of_tet.assign(tets.size(), -1);
    }

    // add_vertex evaluates the point exactly at once: it needs its nearest
    // doubles anyway, and the tight intervals this leaves make the filters
    // of every later predicate on it succeed far more often.
    index_t add_vertex(const ExactPoint& point);
    index_t add_vertex(HomogeneousPoint point);
    // exact_point: the exact point of a vertex, made from its homogeneous
    // coordinates; exact_points: all of them. For checks and rare
    // constructions.
    ExactPoint exact_point(index_t vertex) const;
    std::vector<ExactPoint> exact_points() const;
};

}  // namespace detail
}  // namespace lithra
