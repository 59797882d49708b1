#include "platform/mesh/grid_conversion.h"

#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

template <index_t dimension, typename Builder>
void create_grid_vertices(const Grid<dimension>& grid, Builder& builder) {
    for (index_t v = 0; v < grid.nb_grid_vertices(); ++v) {
        builder.create_point(grid.point(v));
    }
}

}  // namespace

std::unique_ptr<TriangulatedSurface<2>> convert_grid_into_triangulated_surface(
    const Grid<2>& grid) {
    auto surface = TriangulatedSurface<2>::create();
    auto builder = TriangulatedSurfaceBuilder<2>::create(*surface);
    create_grid_vertices(grid, *builder);
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto cell = grid.cell_indices(c);
        std::array<index_t, 4> corner;
        for (local_index_t q = 0; q < 4; ++q) {
            corner[q] = grid.vertex_index(grid.cell_vertex_indices(cell, q));
        }
        builder->create_triangle({corner[0], corner[1], corner[3]});
        builder->create_triangle({corner[0], corner[3], corner[2]});
    }
    builder->compute_polygon_adjacencies();
    surface->vertex_attribute_manager().copy(grid.grid_vertex_attribute_manager());
    return surface;
}

std::unique_ptr<TetrahedralSolid<3>> convert_grid_into_tetrahedral_solid(
    const Grid<3>& grid) {
    // Paths from corner 0 to corner 7 along the cube's edges: each permutation
    // of the three axes gives one tetrahedron. Corner bit a means +1 along axis a.
    // Vertices 1 and 2 of the left-handed paths are swapped so that every
    // tetrahedron has a positive volume.
    static constexpr local_index_t tetrahedra[6][4] = {{0, 1, 3, 7}, {0, 5, 1, 7},
                                                       {0, 3, 2, 7}, {0, 2, 6, 7},
                                                       {0, 4, 5, 7}, {0, 6, 4, 7}};
    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    create_grid_vertices(grid, *builder);
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto cell = grid.cell_indices(c);
        std::array<index_t, 8> corner;
        for (local_index_t q = 0; q < 8; ++q) {
            corner[q] = grid.vertex_index(grid.cell_vertex_indices(cell, q));
        }
        for (const auto& local : tetrahedra) {
            builder->create_tetrahedron(
                {corner[local[0]], corner[local[1]], corner[local[2]], corner[local[3]]});
        }
    }
    builder->compute_polyhedron_adjacencies();
    solid->vertex_attribute_manager().copy(grid.grid_vertex_attribute_manager());
    return solid;
}

}  // namespace lithra
