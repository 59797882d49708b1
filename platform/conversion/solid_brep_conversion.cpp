/*
 * Builds the one-block model in three steps. border_facets collects the polyhedron facets that
 * have no neighbour, turned to face out of the solid. connected_components groups them by shared
 * edges with a union-find. convert then makes one triangulated surface per group and ties each
 * surface vertex, through the unique vertices, to the solid vertex of the same index. The two
 * public overloads differ only in whether the block mesh is a clone or the given solid.
 */
#include "platform/conversion/solid_brep_conversion.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "platform/basic/quarzel_exception.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/brep_builder.h"

namespace lithra {
namespace {

// BorderFacet: an oriented border triangle of the solid.
struct BorderFacet {
    // This is the solid facet the triangle came from, and it is the key of the element mapping.
    PolyhedronFacet facet;
    // The facet vertices in outward order, with the last two swapped for a negatively oriented
    // polyhedron.
    std::array<index_t, 3> vertices;
};

std::vector<BorderFacet> border_facets(const SolidMesh<3>& solid) {
    std::vector<BorderFacet> border;
    for (index_t p = 0; p < solid.nb_polyhedra(); ++p) {
        // Facets are listed outward for a positively oriented polyhedron.
        const bool reversed = solid.polyhedron_volume(p) < 0;
        for (local_index_t f = 0; f < solid.nb_polyhedron_facets(p); ++f) {
            const PolyhedronFacet facet{p, f};
            if (solid.polyhedron_adjacent(facet))
                continue;
            const auto vertices = solid.polyhedron_facet_vertices(facet);
            BorderFacet record{facet, {{vertices[0], vertices[1], vertices[2]}}};
            if (reversed)
                std::swap(record.vertices[1], record.vertices[2]);
            border.push_back(record);
        }
    }
    return border;
}

index_t find_root(std::vector<index_t>& parent, index_t i) {
    while (parent[i] != i) {
        // This is path halving: each visited node is pointed at its grandparent, which shortens
        // later searches.
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// connected_components: the component of each border facet, numbered by
// first facet.
std::vector<index_t> connected_components(const std::vector<BorderFacet>& border,
                                          index_t& nb_components) {
    std::vector<index_t> parent(border.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Maps each edge, as a sorted vertex pair, to the first facet that had it. Any later facet
    // with that pair is merged with it, so three or more facets on one edge all join one
    // component.
    absl::flat_hash_map<std::array<index_t, 2>, index_t> edge_owner;
    for (index_t b = 0; b < border.size(); ++b) {
        for (local_index_t e = 0; e < 3; ++e) {
            std::array<index_t, 2> edge{
                {border[b].vertices[e], border[b].vertices[(e + 1) % 3]}};
            if (edge[1] < edge[0])
                std::swap(edge[0], edge[1]);
            const auto inserted = edge_owner.emplace(edge, b);
            if (!inserted.second) {
                const index_t a = find_root(parent, inserted.first->second);
                const index_t c = find_root(parent, b);
                // The smaller root wins so that roots stay first facets.
                parent[std::max(a, c)] = std::min(a, c);
            }
        }
    }
    std::vector<index_t> component(border.size(), NO_ID);
    std::vector<index_t> root_component(border.size(), NO_ID);
    nb_components = 0;
    // Components are numbered in the order of their first facet, so roots 0, 0, 2, 0, 2 give
    // numbers 0, 0, 1, 0, 1.
    for (index_t b = 0; b < border.size(); ++b) {
        const index_t root = find_root(parent, b);
        if (root_component[root] == NO_ID)
            root_component[root] = nb_components++;
        component[b] = root_component[root];
    }
    return component;
}

// convert: the model of `solid`, whose block mesh is `block_mesh` (the
// solid itself or a copy of it).
std::tuple<BRep, SolidToBRepVertexMapping, SolidToBRepElementMapping> convert(
    const SolidMesh<3>& solid, std::unique_ptr<SolidMesh<3>> block_mesh) {
    BRep brep;
    BRepBuilder builder{brep};
    const uuid block = builder.add_block();
    builder.update_block_mesh(block, std::move(block_mesh));

    const auto border = border_facets(solid);
    index_t nb_components = 0;
    const auto component = connected_components(border, nb_components);

    const index_t nb_vertices = solid.nb_vertices();
    // Every solid vertex, interior ones included, gets the unique vertex of its own index, tied to
    // block vertex v because the block mesh keeps the solid's numbering.
    builder.create_unique_vertices(nb_vertices);
    SolidToBRepVertexMapping vertex_mapping(nb_vertices);
    for (index_t v = 0; v < nb_vertices; ++v) {
        vertex_mapping[v] = v;
        builder.set_unique_vertex({block, v}, v);
    }

    SolidToBRepElementMapping element_mapping;
    std::vector<std::vector<index_t>> facets_of(nb_components);
    for (index_t b = 0; b < border.size(); ++b)
        facets_of[component[b]].push_back(b);
    for (const auto& facets : facets_of) {
        auto mesh = TriangulatedSurface<3>::create();
        auto mesh_builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
        absl::flat_hash_map<index_t, index_t> local_vertex;
        std::vector<index_t> solid_vertex;
        std::vector<std::array<index_t, 3>> triangles;
        triangles.reserve(facets.size());
        for (const index_t b : facets) {
            std::array<index_t, 3> triangle;
            for (local_index_t k = 0; k < 3; ++k) {
                const index_t v = border[b].vertices[k];
                // A vertex gets the next local index on its first appearance, so a first triangle
                // on solid vertices 5, 9 and 2 gets locals 0, 1 and 2, and solid_vertex becomes 5,
                // 9, 2.
                const auto inserted = local_vertex.emplace(v, solid_vertex.size());
                if (inserted.second) {
                    solid_vertex.push_back(v);
                    // Points are created in the same order, so surface point l lies at
                    // solid_vertex[l].
                    mesh_builder->create_point(solid.point(v));
                }
                triangle[k] = inserted.first->second;
            }
            triangles.push_back(triangle);
        }
        mesh_builder->create_triangles(triangles);
        mesh_builder->compute_polygon_adjacencies();
        const uuid surface = builder.add_surface();
        builder.update_surface_mesh(surface, std::move(mesh));
        builder.add_surface_block_boundary_relationship(surface, block);
        for (index_t l = 0; l < solid_vertex.size(); ++l)
            builder.set_unique_vertex({surface, l}, solid_vertex[l]);
        // Triangle t is paired with facets[t], following the order in which triangles were handed
        // to create_triangles.
        for (index_t t = 0; t < facets.size(); ++t)
            element_mapping.emplace(border[facets[t]].facet, MeshPolygon{surface, t});
    }
    return std::make_tuple(std::move(brep), std::move(vertex_mapping),
                           std::move(element_mapping));
}

}  // namespace

std::tuple<BRep, SolidToBRepVertexMapping, SolidToBRepElementMapping>
convert_solid_into_brep_from_adjacencies(const SolidMesh<3>& solid) {
    // The clone becomes the block mesh, while the border is read from the caller's solid.
    return convert(solid, solid.clone());
}

std::tuple<BRep, SolidToBRepVertexMapping, SolidToBRepElementMapping>
convert_solid_into_brep_from_adjacencies(std::unique_ptr<SolidMesh<3>> solid) {
    if (!solid) {
        throw QuarzelException(
            "[convert_solid_into_brep_from_adjacencies] No solid was given.");
    }
    // The model owns the solid from here on; it stays where it is.
    const SolidMesh<3>& read = *solid;
    return convert(read, std::move(solid));
}

}  // namespace lithra
