/*
 * Stores a tetrahedral mesh in per-polyhedron slots of four (corner vertex, polyhedron across the
 * opposite facet, stored facet) and walks its topology. Facets and edges live in use-counted
 * tables, so two tetrahedra sharing three vertices share one stored facet. Adjacency is then found
 * by comparing stored facet indices rather than vertices. Creation appends the corners with every
 * adjacency NO_ID, then looks up or counts the facets and edges. refresh rebuilds the per-facet
 * and per-vertex back references after changes and can clear adjacencies that went stale, which
 * the vertex and edge walks would otherwise stop on.
 */
#include "platform/mesh/detail/solid_mesh_impl.h"

#include <algorithm>

namespace lithra {
namespace detail {

namespace {

// other_locals: the two local vertices of a tetrahedron other than a and b.
std::array<local_index_t, 2> other_locals(local_index_t a, local_index_t b) {
    std::array<local_index_t, 2> others{};
    local_index_t nb = 0;
    // Needs a and b distinct locals in 0..3 so that exactly two slots fill; for example a = 1, b =
    // 3 gives {0, 2}.
    for (local_index_t k = 0; k < 4; ++k) {
        if (k != a && k != b)
            others[nb++] = k;
    }
    return others;
}

}  // namespace

template <index_t dimension>
local_index_t SolidMeshImpl<dimension>::local_vertex(index_t polyhedron,
                                                     index_t vertex) const {
    // Linear scan of the four corners; the first match wins.
    for (local_index_t k = 0; k < 4; ++k) {
        if (this->vertex(polyhedron, k) == vertex)
            return k;
    }
    return NO_LID;
}

template <index_t dimension>
absl::optional<PolyhedronFacet> SolidMeshImpl<dimension>::adjacent_facet(
    const PolyhedronFacet& facet) const {
    // Facet k of a polyhedron is the one opposite its local vertex k (see facet_locals), and its
    // adjacency and stored facet share this slot.
    const index_t from = slot(facet.polyhedron_id, facet.facet_id);
    const index_t adjacent = polyhedron_adjacents[from];
    // NO_ID marks a border facet.
    if (adjacent == NO_ID)
        return absl::nullopt;
    for (local_index_t g = 0; g < 4; ++g) {
        // Two tetrahedra sharing a facet hold the same stored facet index, so an index compare
        // finds the matching local facet without comparing vertices; no match means the adjacency
        // no longer fits.
        if (polyhedron_facets[slot(adjacent, g)] == polyhedron_facets[from]) {
            return PolyhedronFacet{adjacent, g};
        }
    }
    return absl::nullopt;
}

template <index_t dimension>
PolyhedraAroundVertex SolidMeshImpl<dimension>::around_vertex(index_t vertex) const {
    // A stored NO_ID means no polyhedron uses the vertex, so the result is empty.
    const PolyhedronVertex start = vertex_polyhedra[vertex];
    if (start.polyhedron_id == NO_ID)
        return {};
    PolyhedraAroundVertex result{start};
    // Breadth first through the three facets at the vertex of each polyhedron.
    for (std::size_t i = 0; i < result.size(); ++i) {
        const PolyhedronVertex current = result[i];
        for (local_index_t f = 0; f < 4; ++f) {
            // The facet opposite the vertex does not contain it, so only the other three lead to
            // polyhedra around the vertex.
            if (f == current.vertex_id)
                continue;
            const index_t adjacent = polyhedron_adjacents[slot(current.polyhedron_id, f)];
            if (adjacent == NO_ID)
                continue;
            // Linear search of the polyhedra already found, so a vertex in k polyhedra costs
            // O(k^2).
            const bool seen = std::any_of(result.begin(), result.end(),
                                          [adjacent](const PolyhedronVertex& pv) {
                                              return pv.polyhedron_id == adjacent;
                                          });
            if (seen)
                continue;
            const local_index_t local = local_vertex(adjacent, vertex);
            // NO_LID happens when an adjacency no longer shares the vertex; such a polyhedron is
            // skipped.
            if (local != NO_LID)
                result.push_back({adjacent, local});
        }
    }
    return result;
}

template <index_t dimension>
bool SolidMeshImpl<dimension>::turn_around_edge(index_t a, index_t b, index_t start,
                                                local_index_t facet,
                                                PolyhedraAroundEdge& met) const {
    index_t polyhedron = start;
    while (true) {
        const auto across = adjacent_facet({polyhedron, facet});
        if (!across)
            return false;
        const index_t reached = across->polyhedron_id;
        // Back at start: the polyhedra form a closed ring around the edge.
        if (reached == start)
            return true;
        // A repeat that is not start means the adjacencies loop without closing, so stop rather
        // than cycle forever; `met` already holds start when called from around_edge.
        if (std::find(met.begin(), met.end(), reached) != met.end())
            return false;
        const local_index_t local_a = local_vertex(reached, a);
        const local_index_t local_b = local_vertex(reached, b);
        // A reached polyhedron lacking a or b means the adjacency does not follow the edge.
        if (local_a == NO_LID || local_b == NO_LID)
            return false;
        met.push_back(reached);
        // The two facets holding the edge are those opposite the other two
        // vertices; leave through the one not just crossed.
        const auto others = other_locals(local_a, local_b);
        // In reached, a at local 0 and b at local 2 give others {1, 3}; facets 1 and 3 both hold
        // the edge, so entering through facet 1 leaves through facet 3.
        facet = across->facet_id == others[0] ? others[1] : others[0];
        polyhedron = reached;
    }
}

template <index_t dimension>
PolyhedraAroundEdge SolidMeshImpl<dimension>::around_edge(index_t a, index_t b,
                                                          index_t start,
                                                          bool contiguous) const {
    // start must contain both a and b; the facets opposite its two other corners are the two that
    // hold the edge.
    const auto others = other_locals(local_vertex(start, a), local_vertex(start, b));
    PolyhedraAroundEdge result{start};
    // A closed ring is complete from one direction.
    if (turn_around_edge(a, b, start, others[0], result))
        return result;
    // Counts start plus the polyhedra met going forward; the backward ones are appended after
    // them.
    const std::size_t nb_forward = result.size();
    // The result is ignored: a ring that could close would have closed going forward, so this walk
    // ends on the other border or at a repeat.
    turn_around_edge(a, b, start, others[1], result);
    // Already contiguous when one way was blocked at once (start at an end).
    if (!contiguous || result.size() == nb_forward || nb_forward == 1)
        return result;
    // With result [s, f1, f2, b1, b2] and nb_forward 3, ordered becomes [b2, b1, s, f1, f2], one
    // border end to the other.
    PolyhedraAroundEdge ordered(result.rbegin(),
                                result.rbegin() + (result.size() - nb_forward));
    ordered.insert(ordered.end(), result.begin(), result.begin() + nb_forward);
    return ordered;
}

template <index_t dimension>
void SolidMeshImpl<dimension>::reserve_tetrahedra(std::size_t nb_new) {
    // Four slots per tetrahedron in each of the three slot arrays.
    const std::size_t nb_slots = polyhedron_vertices.size() + 4 * nb_new;
    reserve_growing(polyhedron_vertices, nb_slots);
    reserve_growing(polyhedron_adjacents, nb_slots);
    reserve_growing(polyhedron_facets, nb_slots);
    // A large tetrahedral mesh has about 2 facets and 1.2 edges per
    // tetrahedron.
    const std::size_t nb_facets = facet_table().size() + 2 * nb_new + 4;
    facet_table().reserve(nb_facets);
    reserve_growing(facet_polyhedra, nb_facets);
    edge_table().reserve(edge_table().size() + nb_new * 5 / 4 + 6);
}

template <index_t dimension>
void SolidMeshImpl<dimension>::prefetch_tetrahedron(
    const std::array<index_t, 4>& vertices) const {
    // The keys are built in the same vertex order as facet_vertices and the edge loop of
    // create_tetrahedron, so the prefetched entries are the ones looked up.
    for (const auto& locals : facet_locals) {
        facet_table().prefetch(
            {vertices[locals[0]], vertices[locals[1]], vertices[locals[2]]});
    }
    for (const auto& locals : edge_locals)
        edge_table().prefetch({vertices[locals[0]], vertices[locals[1]]});
}

template <index_t dimension>
void SolidMeshImpl<dimension>::append_tetrahedron_corners(
    index_t polyhedron, const std::array<index_t, 4>& vertices) {
    // Each corner starts with no adjacency; adjacencies are set outside creation.
    for (local_index_t k = 0; k < 4; ++k) {
        polyhedron_vertices.push_back(vertices[k]);
        polyhedron_adjacents.push_back(NO_ID);
        // vertex_polyhedra must already have an entry for each vertex; a vertex that already has a
        // polyhedron keeps it.
        auto& star = vertex_polyhedra[vertices[k]];
        if (star.polyhedron_id == NO_ID)
            star = PolyhedronVertex{polyhedron, k};
    }
}

template <index_t dimension>
index_t SolidMeshImpl<dimension>::create_tetrahedron(
    const std::array<index_t, 4>& vertices) {
    // Taken before the corners are appended, since appending changes nb_polyhedra.
    const index_t polyhedron = nb_polyhedra();
    auto& facet_table = this->facet_table();
    auto& edge_table = this->edge_table();
    // The corners must be stored first because facet_vertices reads them from the slots.
    append_tetrahedron_corners(polyhedron, vertices);
    for (local_index_t f = 0; f < 4; ++f) {
        bool created;
        // add_use yields the stored facet index, existing or new; only a new facet gets a
        // facet_polyhedra entry, so that array grows with the table's new entries.
        polyhedron_facets.push_back(
            facet_table.add_use(facet_vertices(polyhedron, f), created));
        if (created)
            facet_polyhedra.push_back({polyhedron, f});
    }
    // Edges are only counted in the table; no per-polyhedron edge index is kept.
    for (const auto& locals : edge_locals) {
        edge_table.add_use({vertices[locals[0]], vertices[locals[1]]});
    }
    // Keeps one attribute row per polyhedron.
    polyhedron_attributes.resize(polyhedron + 1);
    return polyhedron;
}

template <index_t dimension>
index_t SolidMeshImpl<dimension>::create_keyed_tetrahedra(
    absl::Span<const std::array<index_t, 4>> tetrahedra,
    absl::Span<const index_t> facet_keys, absl::Span<const index_t> edge_keys,
    index_t nb_facet_keys, index_t nb_edge_keys) {
    auto& facet_table = this->facet_table();
    auto& edge_table = this->edge_table();
    const auto nb = static_cast<index_t>(tetrahedra.size());
    reserve_tetrahedra(nb);
    // Maps each caller key to its stored index; NO_ID until the key is first met.
    std::vector<index_t> facet_of_key(nb_facet_keys, NO_ID);
    std::vector<index_t> edge_of_key(nb_edge_keys, NO_ID);
    for (index_t t = 0; t < nb; ++t) {
        const auto& vertices = tetrahedra[t];
        append_tetrahedron_corners(t, vertices);
        for (local_index_t f = 0; f < 4; ++f) {
            // The key of local facet f of tetrahedron t is at 4t + f; the std::size_t product
            // keeps 4t from overflowing index_t.
            index_t& facet = facet_of_key[facet_keys[4 * std::size_t{t} + f]];
            if (facet == NO_ID) {
                // The first use of a key appends the facet with a use count of 1 and records this
                // polyhedron facet for it; later uses only raise the count.
                facet = facet_table.append(facet_vertices(t, f), 1);
                facet_polyhedra.push_back({t, f});
            } else {
                facet_table.count_use(facet);
            }
            polyhedron_facets.push_back(facet);
        }
        for (local_index_t e = 0; e < 6; ++e) {
            // Six edge keys per tetrahedron, at 6t + e, in edge_locals order.
            index_t& edge = edge_of_key[edge_keys[6 * std::size_t{t} + e]];
            const auto& locals = edge_locals[e];
            if (edge == NO_ID) {
                edge = edge_table.append({vertices[locals[0]], vertices[locals[1]]}, 1);
            } else {
                edge_table.count_use(edge);
            }
        }
    }
    // Attribute storage for the appended facets and edges is resized once after the whole batch.
    facet_table.resize_attributes();
    edge_table.resize_attributes();
    polyhedron_attributes.resize(nb);
    // The mesh had no polyhedra, so the first new tetrahedron is 0.
    return 0;
}

template <index_t dimension>
void SolidMeshImpl<dimension>::refresh(bool check_adjacencies) {
    // Unused facets and edges go first, because facet_polyhedra is then sized from the table's new
    // size.
    facet_table().remove_unused(polyhedron_facets);
    edge_table().remove_unused();
    // Entries reset to a default whose NO_ID polyhedron marks them unset for the loop below.
    facet_polyhedra.assign(facet_table().size(), PolyhedronFacet{});
    vertex_polyhedra.assign(vertices.nb(), PolyhedronVertex{});
    // In index order the first polyhedron using a facet or vertex is the one stored.
    for (index_t t = 0; t < nb_polyhedra(); ++t) {
        for (local_index_t k = 0; k < 4; ++k) {
            auto& facet = facet_polyhedra[polyhedron_facets[slot(t, k)]];
            if (facet.polyhedron_id == NO_ID)
                facet = PolyhedronFacet{t, k};
            auto& star = vertex_polyhedra[vertex(t, k)];
            if (star.polyhedron_id == NO_ID)
                star = PolyhedronVertex{t, k};
        }
    }
    if (!check_adjacencies)
        return;
    // Clears each adjacency whose neighbour no longer holds the same stored facet, so the walks
    // never follow it.
    for (index_t t = 0; t < nb_polyhedra(); ++t) {
        for (local_index_t f = 0; f < 4; ++f) {
            auto& adjacent = polyhedron_adjacents[slot(t, f)];
            if (adjacent != NO_ID && !adjacent_facet({t, f}))
                adjacent = NO_ID;
        }
    }
}

template <index_t dimension>
void SolidMeshImpl<dimension>::copy_from(const SolidMeshImpl& other) {
    // The vertices are copied into the storage this mesh references, and the tables through their
    // own copy_from.
    vertices.copy_from(other.vertices);
    polyhedron_vertices = other.polyhedron_vertices;
    polyhedron_adjacents = other.polyhedron_adjacents;
    polyhedron_facets = other.polyhedron_facets;
    facet_polyhedra = other.facet_polyhedra;
    vertex_polyhedra = other.vertex_polyhedra;
    polyhedron_attributes.copy(other.polyhedron_attributes);
    facet_table().copy_from(other.facet_table());
    edge_table().copy_from(other.edge_table());
}

// Only the three-dimensional mesh is instantiated.
template struct SolidMeshImpl<3>;

}  // namespace detail
}  // namespace lithra
