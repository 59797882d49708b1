/*
 * Implements the editing operations of a tetrahedral SolidMesh by working directly on the mesh's
 * shared implementation through impl_. Each polyhedron owns four consecutive slots in
 * polyhedron_vertices, polyhedron_adjacents and polyhedron_facets. The facet and edge tables count
 * how many polyhedra use each entry. Every public mutator checks all of its arguments before it
 * writes anything. It then updates the slots and the use counts. When a stored facet or vertex
 * reference may point at a changed corner, or a table entry drops to no use, impl_.refresh
 * rebuilds what depends on them. The three private overrides keep vertex_polyhedra sized and
 * renumbered along with MeshBuilder's vertices.
 */
#include "platform/mesh/solid_mesh_builder.h"

#include <algorithm>

#include "platform/mesh/detail/renumbering.h"
#include "platform/mesh/detail/solid_mesh_impl.h"

namespace lithra {

// The constructor is protected, so std::make_unique cannot reach it and the object is made with
// new here.
template <index_t dimension>
std::unique_ptr<SolidMeshBuilder<dimension>> SolidMeshBuilder<dimension>::create(
    SolidMesh<dimension>& solid) {
    return std::unique_ptr<SolidMeshBuilder>(new SolidMeshBuilder(solid));
}

template <index_t dimension>
SolidMeshBuilder<dimension>::SolidMeshBuilder(SolidMesh<dimension>& solid)
    : MeshBuilder<dimension>(solid, "SolidMeshBuilder"), impl_(*solid.impl_) {}

template <index_t dimension>
void SolidMeshBuilder<dimension>::vertices_created() {
    // vertex_polyhedra has one entry per vertex; is_isolated treats an entry whose polyhedron_id
    // is NO_ID as a vertex no polyhedron keeps.
    impl_.vertex_polyhedra.resize(impl_.vertices.nb());
}

template <index_t dimension>
bool SolidMeshBuilder<dimension>::is_isolated(index_t vertex) const {
    // A vertex is isolated exactly when no polyhedron vertex is stored for it.
    return impl_.vertex_polyhedra[vertex].polyhedron_id == NO_ID;
}

template <index_t dimension>
void SolidMeshBuilder<dimension>::isolated_vertices_deleted(
    const std::vector<index_t>& old_to_new) {
    // Only vertices no polyhedron uses are removed, so every corner maps to a real new index here.
    for (auto& vertex : impl_.polyhedron_vertices)
        vertex = old_to_new[vertex];
    // The facet and edge tables are keyed by vertex numbers, so they must follow the renumbering
    // or later lookups would miss.
    impl_.facet_table().remap_vertices(old_to_new);
    impl_.edge_table().remap_vertices(old_to_new);
    // compact drops the entries of removed vertices in step with the vertex renumbering.
    detail::compact(impl_.vertex_polyhedra, old_to_new);
}

template <index_t dimension>
void SolidMeshBuilder<dimension>::check_tetrahedron(
    const std::array<index_t, 4>& vertices, const char* where) const {
    // Each of the four indices must be below the vertex count. The inner loop compares each pair
    // once (six comparisons), so any repeated vertex throws, with the caller's name in the
    // message.
    for (local_index_t k = 0; k < 4; ++k) {
        detail::check_index(vertices[k], impl_.vertices.nb(), where, "vertex");
        for (local_index_t j = 0; j < k; ++j) {
            if (vertices[j] == vertices[k]) {
                throw QuarzelException("[", where, "] Vertex ", vertices[k],
                                       " appears twice in the tetrahedron.");
            }
        }
    }
}

template <index_t dimension>
index_t SolidMeshBuilder<dimension>::create_tetrahedron(
    const std::array<index_t, 4>& vertices) {
    check_tetrahedron(vertices, "SolidMeshBuilder::create_tetrahedron");
    // Each polyhedron takes four slots addressed by index_t, so the count is kept below NO_ID / 4,
    // where four times it still fits.
    if (impl_.nb_polyhedra() >= NO_ID / 4) {
        throw QuarzelException(
            "[SolidMeshBuilder::create_tetrahedron] The mesh cannot hold more polyhedra: "
            "the "
            "index type would overflow.");
    }
    return impl_.create_tetrahedron(vertices);
}

template <index_t dimension>
index_t SolidMeshBuilder<dimension>::create_tetrahedra(
    absl::Span<const std::array<index_t, 4>> tetrahedra) {
    for (const auto& tetrahedron : tetrahedra) {
        check_tetrahedron(tetrahedron, "SolidMeshBuilder::create_tetrahedra");
    }
    // The limit is written as a subtraction so that no sum can overflow. nb_polyhedra is already
    // below NO_ID / 4, so the right side cannot wrap.
    if (tetrahedra.size() >= NO_ID / 4 - impl_.nb_polyhedra()) {
        throw QuarzelException(
            "[SolidMeshBuilder::create_tetrahedra] The mesh cannot hold more polyhedra: "
            "the "
            "index type would overflow.");
    }
    // Room is reserved once, only after every tetrahedron and the size have passed their checks.
    impl_.reserve_tetrahedra(tetrahedra.size());
    // The tetrahedra are created in order, so they take the indices first to first + size - 1. An
    // empty span creates nothing and returns the current count.
    const index_t first = impl_.nb_polyhedra();
    // Large tables wait on memory: the lookups of a tetrahedron a few
    // places ahead are started before each creation.
    constexpr std::size_t lookahead = 4;
    for (std::size_t i = 0; i < tetrahedra.size(); ++i) {
        // Only tetrahedra that exist four places ahead are prefetched, so the first four are
        // created without a prefetch.
        if (i + lookahead < tetrahedra.size())
            impl_.prefetch_tetrahedron(tetrahedra[i + lookahead]);
        impl_.create_tetrahedron(tetrahedra[i]);
    }
    return first;
}

template <index_t dimension>
index_t SolidMeshBuilder<dimension>::create_keyed_tetrahedra(
    absl::Span<const std::array<index_t, 4>> tetrahedra,
    absl::Span<const index_t> facet_keys, absl::Span<const index_t> edge_keys,
    index_t nb_facet_keys, index_t nb_edge_keys) {
    static constexpr const char* where = "SolidMeshBuilder::create_keyed_tetrahedra";
    // Keys are only used on a completely empty mesh. Otherwise they are neither checked nor read.
    if (impl_.nb_polyhedra() != 0 || impl_.facet_table().size() != 0 ||
        impl_.edge_table().size() != 0) {
        return create_tetrahedra(tetrahedra);
    }
    // There are four facet keys and six edge keys per tetrahedron, stored tetrahedron by
    // tetrahedron.
    if (facet_keys.size() != 4 * tetrahedra.size() ||
        edge_keys.size() != 6 * tetrahedra.size()) {
        throw QuarzelException("[", where, "] ", facet_keys.size(), " facet keys and ",
                               edge_keys.size(), " edge keys given for ",
                               tetrahedra.size(), " tetrahedra.");
    }
    // The mesh is empty here, so only the batch size counts against the limit.
    if (tetrahedra.size() >= NO_ID / 4) {
        throw QuarzelException("[", where,
                               "] The mesh cannot hold so many polyhedra: the index "
                               "type would overflow.");
    }
    // The vertices are checked before the keys, because the key checks read vertex sets through
    // tetrahedra.
    for (const auto& tetrahedron : tetrahedra)
        check_tetrahedron(tetrahedron, where);
    // Every key must name one vertex set: the first one met under it.
    const auto check_keys = [&](absl::Span<const index_t> keys, index_t nb_keys,
                                local_index_t per_tetrahedron, auto&& sorted_vertices,
                                const char* what) {
        // first[key] holds the flat position of the first use of that key, or NO_ID. This is one
        // array of nb_keys plus one pass over the keys, so it is linear.
        std::vector<index_t> first(nb_keys, NO_ID);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const index_t key = keys[i];
            if (key >= nb_keys) {
                throw QuarzelException("[", where, "] The ", what, " key ", key,
                                       " is not below ", nb_keys, ".");
            }
            // A flat position splits into a tetrahedron and a local number. For example, position
            // 9 is tetrahedron 2, facet 1 with four per tetrahedron, and tetrahedron 1, edge 3
            // with six.
            const auto t = static_cast<index_t>(i / per_tetrahedron);
            const auto local = static_cast<local_index_t>(i % per_tetrahedron);
            if (first[key] == NO_ID) {
                first[key] = static_cast<index_t>(i);
                continue;
            }
            const auto earlier = first[key];
            // A later use of a key must give the same sorted vertex set as its first use. Two
            // different keys on one set are not caught here.
            if (sorted_vertices(earlier / per_tetrahedron,
                                static_cast<local_index_t>(earlier % per_tetrahedron)) !=
                sorted_vertices(t, local)) {
                throw QuarzelException("[", where, "] The ", what, " key ", key,
                                       " names two different ", what, "s.");
            }
        }
    };
    using Impl = detail::SolidMeshImpl<dimension>;
    check_keys(
        facet_keys, nb_facet_keys, 4,
        [&](index_t t, local_index_t f) {
            // facet_locals[f] lists the three local corners of facet f. Sorting makes the
            // comparison independent of corner order.
            const auto& locals = Impl::facet_locals[f];
            std::array<index_t, 3> vertices{tetrahedra[t][locals[0]],
                                            tetrahedra[t][locals[1]],
                                            tetrahedra[t][locals[2]]};
            std::sort(vertices.begin(), vertices.end());
            return vertices;
        },
        "facet");
    check_keys(
        edge_keys, nb_edge_keys, 6,
        [&](index_t t, local_index_t e) {
            // edge_locals[e] gives the two local corners of edge e; they are sorted like the facet
            // vertices.
            const auto& locals = Impl::edge_locals[e];
            std::array<index_t, 2> vertices{tetrahedra[t][locals[0]],
                                            tetrahedra[t][locals[1]]};
            std::sort(vertices.begin(), vertices.end());
            return vertices;
        },
        "edge");
    return impl_.create_keyed_tetrahedra(tetrahedra, facet_keys, edge_keys, nb_facet_keys,
                                         nb_edge_keys);
}

template <index_t dimension>
void SolidMeshBuilder<dimension>::set_polyhedron_vertex(
    const PolyhedronVertex& polyhedron_vertex, index_t vertex) {
    const index_t t = polyhedron_vertex.polyhedron_id;
    const local_index_t corner = polyhedron_vertex.vertex_id;
    detail::check_index(t, impl_.nb_polyhedra(),
                        "SolidMeshBuilder::set_polyhedron_vertex", "polyhedron");
    detail::check_index(corner, 4, "SolidMeshBuilder::set_polyhedron_vertex",
                        "local vertex");
    detail::check_index(vertex, impl_.vertices.nb(),
                        "SolidMeshBuilder::set_polyhedron_vertex", "vertex");
    // Writing the vertex a corner already has is a no-op and leaves the adjacencies untouched.
    const index_t old_vertex = impl_.vertex(t, corner);
    if (old_vertex == vertex)
        return;
    // The new vertex must not already be a corner, or the tetrahedron would repeat a vertex. This
    // throws before anything changes.
    if (impl_.local_vertex(t, vertex) != NO_LID) {
        throw QuarzelException("[SolidMeshBuilder::set_polyhedron_vertex] Vertex ",
                               vertex, " is already in polyhedron ", t, ".");
    }
    auto& facet_table = impl_.facet_table();
    auto& edge_table = impl_.edge_table();
    // If the old vertex's stored polyhedron vertex is this corner, it becomes stale once the
    // corner changes, so a refresh is needed.
    bool refresh = impl_.vertex_polyhedra[old_vertex] == polyhedron_vertex;
    // The facets at the corner are those not opposite it.
    for (local_index_t f = 0; f < 4; ++f) {
        if (f == corner)
            continue;
        // For example, when corner 3 of tetrahedron {1, 2, 3, 4} changes, facets 0, 1 and 2 lose
        // vertex 4, while facet 3 (1-2-3) and its adjacency stay.
        const index_t slot = impl_.slot(t, f);
        const index_t facet = impl_.polyhedron_facets[slot];
        // A neighbour's link back to t is cleared only if it really points at t, which covers
        // one-sided links set by set_polyhedron_adjacent.
        if (const auto across = impl_.adjacent_facet({t, f})) {
            auto& back = impl_.polyhedron_adjacents[impl_.slot(across->polyhedron_id,
                                                               across->facet_id)];
            if (back == t)
                back = NO_ID;
        }
        impl_.polyhedron_adjacents[slot] = NO_ID;
        // facet_polyhedra keeps one polyhedron facet per facet. If it is t's, it must be
        // recomputed. Otherwise it is the other side, and its link to t is cleared too.
        const PolyhedronFacet kept = impl_.facet_polyhedra[facet];
        if (kept == PolyhedronFacet{t, f}) {
            refresh = true;
        } else {
            auto& back =
                impl_.polyhedron_adjacents[impl_.slot(kept.polyhedron_id, kept.facet_id)];
            if (back == t)
                back = NO_ID;
        }
        facet_table.remove_use(facet);
    }
    // The three edges from the old vertex to the other corners lose this use. find is dereferenced
    // because t uses each of them.
    for (local_index_t k = 0; k < 4; ++k) {
        if (k == corner)
            continue;
        edge_table.remove_use(*edge_table.find({old_vertex, impl_.vertex(t, k)}));
    }
    impl_.polyhedron_vertices[impl_.slot(t, corner)] = vertex;
    for (local_index_t f = 0; f < 4; ++f) {
        if (f == corner)
            continue;
        bool created;
        // add_use returns the facet for the new vertex triple, creating it when absent. A newly
        // created facet gets this side appended to facet_polyhedra as its kept polyhedron facet.
        impl_.polyhedron_facets[impl_.slot(t, f)] =
            facet_table.add_use(impl_.facet_vertices(t, f), created);
        if (created)
            impl_.facet_polyhedra.push_back({t, f});
    }
    for (local_index_t k = 0; k < 4; ++k) {
        if (k == corner)
            continue;
        const index_t other = impl_.vertex(t, k);
        // Each edge lists its vertices in local corner order. For corner 1, other corner 0 gives
        // {v0, vertex} and other corner 2 gives {vertex, v2}.
        edge_table.add_use(k < corner ? std::array<index_t, 2>{other, vertex}
                                      : std::array<index_t, 2>{vertex, other});
    }
    // The new vertex gets this corner as its stored polyhedron vertex only if it had none, for
    // instance when it was isolated.
    if (impl_.vertex_polyhedra[vertex].polyhedron_id == NO_ID) {
        impl_.vertex_polyhedra[vertex] = polyhedron_vertex;
    }
    // The rebuild pass runs only when a stored reference went stale or a facet or edge is left
    // with no use. Otherwise the change costs O(1).
    if (refresh || facet_table.has_unused() || edge_table.has_unused())
        impl_.refresh();
}

template <index_t dimension>
void SolidMeshBuilder<dimension>::set_polyhedron_adjacent(
    const PolyhedronFacet& polyhedron_facet, index_t adjacent) {
    const index_t t = polyhedron_facet.polyhedron_id;
    detail::check_index(t, impl_.nb_polyhedra(),
                        "SolidMeshBuilder::set_polyhedron_adjacent", "polyhedron");
    detail::check_index(polyhedron_facet.facet_id, 4,
                        "SolidMeshBuilder::set_polyhedron_adjacent", "local facet");
    detail::check_index(adjacent, impl_.nb_polyhedra(),
                        "SolidMeshBuilder::set_polyhedron_adjacent", "polyhedron");
    const auto vertices = impl_.facet_vertices(t, polyhedron_facet.facet_id);
    // A polyhedron can be adjacent across a facet only if it is a different polyhedron that holds
    // all three of the facet's vertices. Orientation is not checked.
    const bool shares =
        adjacent != t &&
        std::all_of(vertices.begin(), vertices.end(), [this, adjacent](index_t vertex) {
            return impl_.local_vertex(adjacent, vertex) != NO_LID;
        });
    if (!shares) {
        throw QuarzelException("[SolidMeshBuilder::set_polyhedron_adjacent] Polyhedron ",
                               adjacent, " cannot be adjacent to polyhedron ", t,
                               " across its facet ", polyhedron_facet.facet_id, ".");
    }
    // Only this side is written; the other polyhedron's slot is left as it was.
    impl_.polyhedron_adjacents[impl_.slot(t, polyhedron_facet.facet_id)] = adjacent;
}

template <index_t dimension>
void SolidMeshBuilder<dimension>::unset_polyhedron_adjacent(
    const PolyhedronFacet& polyhedron_facet) {
    detail::check_index(polyhedron_facet.polyhedron_id, impl_.nb_polyhedra(),
                        "SolidMeshBuilder::unset_polyhedron_adjacent", "polyhedron");
    detail::check_index(polyhedron_facet.facet_id, 4,
                        "SolidMeshBuilder::unset_polyhedron_adjacent", "local facet");
    // Only this side becomes border; the polyhedron on the other side keeps any link it had.
    impl_.polyhedron_adjacents[impl_.slot(polyhedron_facet.polyhedron_id,
                                          polyhedron_facet.facet_id)] = NO_ID;
}

template <index_t dimension>
void SolidMeshBuilder<dimension>::compute_polyhedron_adjacencies() {
    const auto& facet_table = impl_.facet_table();
    // All links are cleared first, so links set by hand or left stale do not survive.
    std::fill(impl_.polyhedron_adjacents.begin(), impl_.polyhedron_adjacents.end(),
              NO_ID);
    // facet_polyhedra holds one side of every facet; the other side, met
    // here, links both.
    for (index_t t = 0; t < impl_.nb_polyhedra(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            const index_t facet = impl_.polyhedron_facets[impl_.slot(t, f)];
            // Facets used once are on the border, and facets used three or more times get no link,
            // so only facets with exactly two uses are linked.
            if (facet_table.nb_uses(facet) != 2)
                continue;
            const PolyhedronFacet first = impl_.facet_polyhedra[facet];
            // The kept side itself is skipped. Each two-use facet is therefore linked once, from
            // its other side. For example, facet 1-2-3 kept as {0, 0} is linked when {1, 3} is
            // reached.
            if (first.polyhedron_id == t)
                continue;
            impl_.polyhedron_adjacents[impl_.slot(t, f)] = first.polyhedron_id;
            impl_.polyhedron_adjacents[impl_.slot(first.polyhedron_id, first.facet_id)] =
                t;
        }
    }
}

template <index_t dimension>
std::vector<index_t> SolidMeshBuilder<dimension>::delete_polyhedra(
    const std::vector<bool>& to_delete) {
    const index_t nb_polyhedra = impl_.nb_polyhedra();
    index_t nb_kept;
    // This validates the flag count, counts the kept polyhedra into nb_kept, and gives NO_ID to
    // flagged ones.
    auto old_to_new = detail::old_to_new_from_flags(to_delete, nb_polyhedra,
                                                    "SolidMeshBuilder::delete_polyhedra",
                                                    "polyhedra", nb_kept);
    // When no flag is set, the mesh is left untouched and the identity map is returned.
    if (nb_kept == nb_polyhedra)
        return old_to_new;

    auto& facet_table = impl_.facet_table();
    auto& edge_table = impl_.edge_table();
    using Impl = detail::SolidMeshImpl<dimension>;
    // The edge lookups of deleted polyhedra wait on memory: those of the
    // deleted polyhedron a few ahead are started before each one. (The
    // compaction only writes at or before the polyhedron it is at.)
    constexpr int lookahead = 4;
    index_t ahead = 0;
    // Each call moves ahead to the next flagged polyhedron, prefetches its six edges, and steps
    // past it. After four priming calls, each deleted polyhedron reached starts one more, so
    // prefetches stay four deleted polyhedra ahead.
    const auto prefetch_next_deleted = [&] {
        while (ahead < nb_polyhedra && !to_delete[ahead])
            ++ahead;
        if (ahead == nb_polyhedra)
            return;
        for (const auto& locals : Impl::edge_locals) {
            edge_table.prefetch(
                {impl_.vertex(ahead, locals[0]), impl_.vertex(ahead, locals[1])});
        }
        ++ahead;
    };
    for (int i = 0; i < lookahead; ++i)
        prefetch_next_deleted();
    for (index_t t = 0; t < nb_polyhedra; ++t) {
        if (!to_delete[t]) {
            const index_t to = old_to_new[t];
            for (local_index_t k = 0; k < 4; ++k) {
                const index_t adjacent = impl_.polyhedron_adjacents[impl_.slot(t, k)];
                impl_.polyhedron_vertices[impl_.slot(to, k)] = impl_.vertex(t, k);
                // Links to deleted polyhedra become NO_ID, because old_to_new gives NO_ID for
                // them.
                impl_.polyhedron_adjacents[impl_.slot(to, k)] =
                    adjacent == NO_ID ? NO_ID : old_to_new[adjacent];
                impl_.polyhedron_facets[impl_.slot(to, k)] =
                    impl_.polyhedron_facets[impl_.slot(t, k)];
            }
            continue;
        }
        prefetch_next_deleted();
        // A deleted polyhedron's slots are still intact here, because compaction has only written
        // at or before the count of polyhedra kept so far.
        for (local_index_t f = 0; f < 4; ++f) {
            facet_table.remove_use(impl_.polyhedron_facets[impl_.slot(t, f)]);
        }
        for (const auto& locals : Impl::edge_locals) {
            // Each of the six edges of a deleted polyhedron is present, so the find result is
            // dereferenced without a check.
            edge_table.remove_use(*edge_table.find(
                {impl_.vertex(t, locals[0]), impl_.vertex(t, locals[1])}));
        }
    }
    // Four slots per kept polyhedron remain after the compaction.
    impl_.polyhedron_vertices.resize(4 * std::size_t{nb_kept});
    impl_.polyhedron_adjacents.resize(4 * std::size_t{nb_kept});
    impl_.polyhedron_facets.resize(4 * std::size_t{nb_kept});
    // Attribute values are removed with the same flags, so they shift exactly like the polyhedra.
    impl_.polyhedron_attributes.delete_elements(to_delete);
    // Adjacencies to deleted polyhedra were cleared above; the others still
    // hold.
    impl_.refresh(false);
    return old_to_new;
}

// Only the three-dimensional builder is instantiated here.
template class SolidMeshBuilder<3>;

}  // namespace lithra
