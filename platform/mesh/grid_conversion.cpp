/*
 * Turns regular grids into simplicial meshes. Both conversions create one mesh vertex per grid
 * vertex in linear order, so the grid's vertex_index values serve directly as mesh vertex indices.
 * They then split every cell by its local corner numbering, compute adjacencies and copy the
 * vertex attributes. In 3D, each tetrahedron's facets and edges also get integer keys computed
 * from grid positions. Pieces from different cells that share a facet or an edge get equal keys,
 * and create_keyed_tetrahedra receives them in bulk instead of matching facets and edges by their
 * vertices.
 */
#include "platform/mesh/grid_conversion.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// Creates the vertices in linear index order, so mesh vertex v is grid vertex v. Copying the
// attributes afterwards relies on that.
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
        // Both triangles contain corners 0 and 3, so every cell is cut along the same diagonal.
        // Triangle (0, 1, 3) takes the lower-right half and (0, 3, 2) the upper-left; both are
        // counter-clockwise.
        builder->create_triangle({corner[0], corner[1], corner[3]});
        builder->create_triangle({corner[0], corner[3], corner[2]});
    }
    // Runs once, after every triangle exists, so edges shared by neighbouring cells are matched.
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
    // The corners of every facet and edge are nested (each one's bits hold
    // the previous one's), so a facet or edge is named by its lowest grid
    // vertex and the corner steps from it: no lookup by vertices is needed.
    static const struct Keys {
        // facet[t][f] = {lowest local vertex, step code}, edge[t][e] likewise.
        std::array<std::array<std::array<local_index_t, 2>, 4>, 6> facet;
        std::array<std::array<std::array<local_index_t, 2>, 6>, 6> edge;
        Keys() {
            // Steps d1 then d2: disjoint non-zero corner masks, 12 pairs.
            std::array<std::array<local_index_t, 8>, 8> pair_code{};
            local_index_t nb_pairs = 0;
            for (local_index_t d1 = 1; d1 < 8; ++d1) {
                for (local_index_t d2 = 1; d2 < 8; ++d2) {
                    // Along a path from corner 0 to corner 7 each step adds new bits, so two
                    // successive steps never share a bit. Only disjoint pairs are ever looked up.
                    if ((d1 & d2) == 0)
                        pair_code[d1][d2] = nb_pairs++;
                }
            }
            // Facet f omits tetrahedron vertex f.
            static constexpr local_index_t facet_locals[4][3] = {
                {1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
            static constexpr local_index_t edge_locals[6][2] = {
                {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
            // Counts the set bits of a corner, which is its position along the 0-to-7 path: 0, 1,
            // 2 or 3. The vertices of a tetrahedron therefore have distinct weights.
            const auto weight = [](local_index_t corner) {
                return (corner & 1) + ((corner >> 1) & 1) + ((corner >> 2) & 1);
            };
            for (local_index_t t = 0; t < 6; ++t) {
                const auto& corners = tetrahedra[t];
                for (local_index_t f = 0; f < 4; ++f) {
                    std::array<local_index_t, 3> locals{facet_locals[f][0],
                                                        facet_locals[f][1],
                                                        facet_locals[f][2]};
                    // Orders the facet's three vertices from fewest to most bits. The first is
                    // then the facet's lowest corner, and each next one adds bits.
                    std::sort(locals.begin(), locals.end(),
                              [&](local_index_t a, local_index_t b) {
                                  return weight(corners[a]) < weight(corners[b]);
                              });
                    const local_index_t low = corners[locals[0]];
                    const local_index_t middle = corners[locals[1]];
                    const local_index_t high = corners[locals[2]];
                    // Example: for tetrahedron {0, 1, 3, 7}, facet 0 is corners 1, 3 and 7. Then
                    // low = 1, and the steps are 1 ^ 3 = 2 and 3 ^ 7 = 4. The lowest vertex plus
                    // its two steps fix the facet in space whichever cell it was built from.
                    facet[t][f] = {locals[0], pair_code[low ^ middle][middle ^ high]};
                }
                for (local_index_t e = 0; e < 6; ++e) {
                    local_index_t a = edge_locals[e][0];
                    local_index_t b = edge_locals[e][1];
                    if (weight(corners[b]) < weight(corners[a]))
                        std::swap(a, b);
                    // The bits separating the two corners form a mask from 1 to 7. Subtracting one
                    // gives a code from 0 to 6, so there are 7 edge codes.
                    edge[t][e] = {a, static_cast<local_index_t>(
                                         (corners[a] ^ corners[b]) - 1)};
                }
            }
        }
    } keys;
    static constexpr index_t nb_facet_codes = 12;
    static constexpr index_t nb_edge_codes = 7;

    auto solid = TetrahedralSolid<3>::create();
    auto builder = TetrahedralSolidBuilder<3>::create(*solid);
    create_grid_vertices(grid, *builder);
    // Cell c gives tetrahedra 6c to 6c + 5, in the order of the tetrahedra table.
    const index_t nb_tetrahedra = 6 * grid.nb_cells();
    std::vector<std::array<index_t, 4>> cell_tetrahedra;
    std::vector<index_t> facet_keys;
    std::vector<index_t> edge_keys;
    cell_tetrahedra.reserve(nb_tetrahedra);
    // The reserve sizes are multiplied in std::size_t, so they do not wrap in index_t.
    facet_keys.reserve(4 * std::size_t{nb_tetrahedra});
    edge_keys.reserve(6 * std::size_t{nb_tetrahedra});
    for (index_t c = 0; c < grid.nb_cells(); ++c) {
        const auto cell = grid.cell_indices(c);
        std::array<index_t, 8> corner;
        for (local_index_t q = 0; q < 8; ++q) {
            corner[q] = grid.vertex_index(grid.cell_vertex_indices(cell, q));
        }
        for (local_index_t t = 0; t < 6; ++t) {
            const auto& local = tetrahedra[t];
            const std::array<index_t, 4> vertices{corner[local[0]], corner[local[1]],
                                                  corner[local[2]], corner[local[3]]};
            cell_tetrahedra.push_back(vertices);
            for (const auto& key : keys.facet[t])
                facet_keys.push_back(nb_facet_codes * vertices[key[0]] + key[1]);
            for (const auto& key : keys.edge[t])
                edge_keys.push_back(nb_edge_codes * vertices[key[0]] + key[1]);
        }
    }
    // The key bounds tell the builder how large the facet and edge key spaces are.
    builder->create_keyed_tetrahedra(cell_tetrahedra, facet_keys, edge_keys,
                                     nb_facet_codes * grid.nb_grid_vertices(),
                                     nb_edge_codes * grid.nb_grid_vertices());
    builder->compute_polyhedron_adjacencies();
    // The copy is correct as is because mesh vertex numbering equals grid vertex numbering.
    solid->vertex_attribute_manager().copy(grid.grid_vertex_attribute_manager());
    return solid;
}

}  // namespace lithra
