#include "implicitation/impliciters/mesh_vertex_lattice.h"

#include <gtest/gtest.h>

#include "platform/mesh/grid_conversion.h"
#include "platform/mesh/solid_mesh_builder.h"

namespace lithra {
namespace {

// The tetrahedra of a 4 x 3 x 2-cell grid whose lengths are not exact in
// binary, so that the lattice must be found from rounded coordinates.
std::unique_ptr<SolidMesh<3>> grid_solid() {
    const LightRegularGrid<3> grid{Point<3>{{0.1, -3, 7}}, {{4, 3, 2}}, {{0.3, 1.7, 2.9}}};
    return convert_grid_into_tetrahedral_solid(grid);
}

TEST(MeshVertexLattice, FindsTheGridAMeshWasLaidOnWithEveryVertexOnItsLines) {
    const auto solid = grid_solid();
    const auto lattice = detail::mesh_vertex_lattice(*solid);
    ASSERT_TRUE(lattice);
    EXPECT_EQ(lattice->origin(), (Point<3>{{0.1, -3, 7}}));
    const std::array<index_t, 3> cells{4, 3, 2};
    for (local_index_t axis = 0; axis < 3; ++axis)
        EXPECT_EQ(lattice->nb_cells_in_direction(axis), cells[axis]);
    // Exactly on the lines, as the grid builder put them.
    for (index_t v = 0; v < solid->nb_vertices(); ++v)
        EXPECT_EQ(lattice->point(v), solid->point(v));
}

TEST(MeshVertexLattice, TakesRoundingButNotAShiftedGridLine) {
    // Every vertex on the grid line x = 0.4 moved along x, by a fraction of
    // the 0.3 cell.
    for (const double shift : {1e-9, 1e-3}) {
        auto solid = grid_solid();
        auto builder = SolidMeshBuilder<3>::create(*solid);
        const double line = solid->point(1).value(0);
        for (index_t v = 0; v < solid->nb_vertices(); ++v) {
            auto point = solid->point(v);
            if (point.value(0) == line) {
                point.set_value(0, line + shift * 0.3);
                builder->set_point(v, point);
            }
        }
        EXPECT_EQ(detail::mesh_vertex_lattice(*solid).has_value(), shift < 1e-6) << shift;
    }
}

TEST(MeshVertexLattice, NeedsEvenlySpacedCoordinates) {
    // A tetrahedron on corners of a box lies on a one-cell lattice; one whose
    // apex x makes the coordinates 0, 1, 3 does not.
    for (const double apex : {1.0, 3.0}) {
        auto solid = SolidMesh<3>::create();
        auto builder = SolidMeshBuilder<3>::create(*solid);
        builder->create_point(Point<3>{{0, 0, 0}});
        builder->create_point(Point<3>{{1, 0, 0}});
        builder->create_point(Point<3>{{0, 1, 0}});
        builder->create_point(Point<3>{{apex, 1, 1}});
        builder->create_tetrahedron({0, 1, 2, 3});
        EXPECT_EQ(detail::mesh_vertex_lattice(*solid).has_value(), apex == 1.0) << apex;
    }
}

}  // namespace
}  // namespace lithra
