// block_meshes_check.h: what a user reading a model's block meshes in
// doubles finds, summed over the blocks.
//
//   const bench::BlockMeshesCheck check = bench::check_block_meshes(brep);
//   std::printf("%u flat, %u inverted\n", check.nb_flat, check.nb_inverted);
#pragma once

#include "platform/background/detail/tetrahedral_mesh_check.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep.h"

namespace lithra::bench {

struct BlockMeshesCheck {
    index_t nb_tetrahedra{0};
    index_t nb_flat{0};
    index_t nb_inverted{0};
    index_t nb_coincident{0};
    double volume{0};
};

inline BlockMeshesCheck check_block_meshes(const BRep& brep) {
    BlockMeshesCheck sum;
    for (const auto& block : brep.blocks()) {
        const auto check = detail::check_tetrahedral_mesh(
            dynamic_cast<const TetrahedralSolid<3>&>(block.mesh()));
        sum.nb_tetrahedra += check.nb_tetrahedra;
        sum.nb_flat += check.nb_flat;
        sum.nb_inverted += check.nb_inverted;
        sum.nb_coincident += check.nb_coincident_vertices;
        sum.volume += check.volume;
    }
    return sum;
}

}  // namespace lithra::bench
