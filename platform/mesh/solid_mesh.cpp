/*
 * Implements SolidMesh queries over a detail::SolidMeshImpl that holds the polyhedron arrays and
 * is built on the mesh's own vertex storage. Most queries first check their indices through
 * detail::check_index, which throws when one is out of range. They then read flat arrays: four
 * vertices per polyhedron starting at 4 * polyhedron, and per-facet entries (adjacent polyhedron,
 * stored facet) at impl_->slot(polyhedron, facet). Queries around a vertex or an edge start from
 * impl_->around_vertex and around_edge. The edge and border searches are built on them. Only
 * SolidMesh<3> is instantiated.
 */
#include "platform/mesh/solid_mesh.h"

#include <algorithm>

#include "platform/mesh/detail/solid_mesh_impl.h"

namespace lithra {

namespace {

// Throws unless polyhedron is below impl.nb_polyhedra(); where is the calling query's name, passed
// on to check_index.
template <index_t dimension>
void check_polyhedron(const detail::SolidMeshImpl<dimension>& impl, index_t polyhedron,
                      const char* where) {
    detail::check_index(polyhedron, impl.nb_polyhedra(), where, "polyhedron");
}

template <index_t dimension>
void check_facet(const detail::SolidMeshImpl<dimension>& impl,
                 const PolyhedronFacet& facet, const char* where) {
    // A polyhedron facet is valid when its polyhedron exists and its local facet is 0 to 3: {p, 4}
    // throws whatever p is.
    detail::check_index(facet.polyhedron_id, impl.nb_polyhedra(), where, "polyhedron");
    detail::check_index(facet.facet_id, 4, where, "local facet");
}

}  // namespace

// The Mesh base is constructed before the impl_ member, so this->vertices() already exists when
// the impl is built on it.
template <index_t dimension>
SolidMesh<dimension>::SolidMesh()
    : Mesh<dimension>("SolidMesh::point"),
      impl_(new detail::SolidMeshImpl<dimension>(this->vertices())) {}

template <index_t dimension>
SolidMesh<dimension>::~SolidMesh() = default;

template <index_t dimension>
std::unique_ptr<SolidMesh<dimension>> SolidMesh<dimension>::create() {
    // Uses new rather than std::make_unique because the constructor is protected and make_unique
    // could not call it.
    return std::unique_ptr<SolidMesh>(new SolidMesh);
}

template <index_t dimension>
std::unique_ptr<SolidMesh<dimension>> SolidMesh<dimension>::clone() const {
    // clone_mesh is virtual, so a derived mesh type can make the copy as its own type.
    return clone_mesh();
}

template <index_t dimension>
std::unique_ptr<SolidMesh<dimension>> SolidMesh<dimension>::clone_mesh() const {
    // create() gives an empty mesh; copy_content then fills its impl from this mesh's impl.
    auto copy = create();
    copy->copy_content(*this);
    return copy;
}

template <index_t dimension>
void SolidMesh<dimension>::copy_content(const SolidMesh& from) {
    impl_->copy_from(*from.impl_);
}

template <index_t dimension>
index_t SolidMesh<dimension>::nb_polyhedra() const {
    return impl_->nb_polyhedra();
}

template <index_t dimension>
local_index_t SolidMesh<dimension>::nb_polyhedron_vertices(index_t polyhedron) const {
    check_polyhedron(*impl_, polyhedron, "SolidMesh::nb_polyhedron_vertices");
    // After the index check the count is the constant 4; the facet count below is also 4 and the
    // facet vertex count 3.
    return 4;
}

template <index_t dimension>
local_index_t SolidMesh<dimension>::nb_polyhedron_facets(index_t polyhedron) const {
    check_polyhedron(*impl_, polyhedron, "SolidMesh::nb_polyhedron_facets");
    return 4;
}

template <index_t dimension>
local_index_t SolidMesh<dimension>::nb_polyhedron_facet_vertices(
    const PolyhedronFacet& polyhedron_facet) const {
    check_facet(*impl_, polyhedron_facet, "SolidMesh::nb_polyhedron_facet_vertices");
    return 3;
}

template <index_t dimension>
index_t SolidMesh<dimension>::polyhedron_vertex(
    const PolyhedronVertex& polyhedron_vertex) const {
    check_polyhedron(*impl_, polyhedron_vertex.polyhedron_id,
                     "SolidMesh::polyhedron_vertex");
    detail::check_index(polyhedron_vertex.vertex_id, 4, "SolidMesh::polyhedron_vertex",
                        "local vertex");
    return impl_->vertex(polyhedron_vertex.polyhedron_id, polyhedron_vertex.vertex_id);
}

template <index_t dimension>
PolyhedronVertices SolidMesh<dimension>::polyhedron_vertices(index_t polyhedron) const {
    check_polyhedron(*impl_, polyhedron, "SolidMesh::polyhedron_vertices");
    // Vertices of all polyhedra sit four per polyhedron in one array: polyhedron 2 owns entries 8
    // to 11.
    const auto begin = impl_->polyhedron_vertices.begin() + 4 * polyhedron;
    return PolyhedronVertices(begin, begin + 4);
}

template <index_t dimension>
index_t SolidMesh<dimension>::polyhedron_facet_vertex(
    const PolyhedronFacetVertex& facet_vertex) const {
    const PolyhedronFacet& facet = facet_vertex.polyhedron_facet;
    check_facet(*impl_, facet, "SolidMesh::polyhedron_facet_vertex");
    detail::check_index(facet_vertex.vertex_id, 3, "SolidMesh::polyhedron_facet_vertex",
                        "local facet vertex");
    // facet_locals[f][k] turns a facet-local vertex into a polyhedron-local one, which vertex()
    // then maps to a mesh vertex.
    return impl_->vertex(
        facet.polyhedron_id,
        detail::SolidMeshImpl<dimension>::facet_locals[facet.facet_id]
                                                      [facet_vertex.vertex_id]);
}

template <index_t dimension>
PolyhedronFacetVertices SolidMesh<dimension>::polyhedron_facet_vertices(
    const PolyhedronFacet& polyhedron_facet) const {
    check_facet(*impl_, polyhedron_facet, "SolidMesh::polyhedron_facet_vertices");
    const auto vertices =
        impl_->facet_vertices(polyhedron_facet.polyhedron_id, polyhedron_facet.facet_id);
    return PolyhedronFacetVertices(vertices.begin(), vertices.end());
}

template <index_t dimension>
std::array<index_t, 2> SolidMesh<dimension>::polyhedron_facet_edge_vertices(
    const PolyhedronFacetEdge& facet_edge) const {
    const PolyhedronFacet& facet = facet_edge.polyhedron_facet;
    check_facet(*impl_, facet, "SolidMesh::polyhedron_facet_edge_vertices");
    detail::check_index(facet_edge.edge_id, 3,
                        "SolidMesh::polyhedron_facet_edge_vertices", "local facet edge");
    const auto vertices = impl_->facet_vertices(facet.polyhedron_id, facet.facet_id);
    // Edge k of a facet joins facet vertices k and (k + 1) mod 3, so edge 2 joins vertices[2] and
    // vertices[0].
    return {vertices[facet_edge.edge_id], vertices[(facet_edge.edge_id + 1) % 3]};
}

template <index_t dimension>
Point<dimension> SolidMesh<dimension>::polyhedron_barycenter(index_t polyhedron) const {
    check_polyhedron(*impl_, polyhedron, "SolidMesh::polyhedron_barycenter");
    // Averages the four vertex points: their sum divided by 4.
    Point<dimension> sum;
    for (local_index_t k = 0; k < 4; ++k) {
        sum = sum + impl_->vertices.points[impl_->vertex(polyhedron, k)];
    }
    return sum / 4.0;
}

template <index_t dimension>
double SolidMesh<dimension>::polyhedron_volume(index_t polyhedron) const {
    check_polyhedron(*impl_, polyhedron, "SolidMesh::polyhedron_volume");
    const auto& points = impl_->vertices.points;
    // Signed volume is the triple product of the three edges leaving local vertex 0, divided by 6.
    // For (0,0,0), (1,0,0), (0,1,0), (0,0,1): u × v = (0,0,1), its dot product with w is 1, so the
    // volume is 1/6. Swapping two vertices flips the sign.
    const Point<3>& origin = points[impl_->vertex(polyhedron, 0)];
    const Vector<3> u{origin, points[impl_->vertex(polyhedron, 1)]};
    const Vector<3> v{origin, points[impl_->vertex(polyhedron, 2)]};
    const Vector<3> w{origin, points[impl_->vertex(polyhedron, 3)]};
    return cross(u, v).dot(w) / 6;
}

template <index_t dimension>
absl::optional<index_t> SolidMesh<dimension>::polyhedron_adjacent(
    const PolyhedronFacet& polyhedron_facet) const {
    check_facet(*impl_, polyhedron_facet, "SolidMesh::polyhedron_adjacent");
    const index_t adjacent = impl_->polyhedron_adjacents[impl_->slot(
        polyhedron_facet.polyhedron_id, polyhedron_facet.facet_id)];
    // NO_ID in the adjacency array marks a border facet; is_polyhedron_facet_on_border reads the
    // same slot, so the two queries agree.
    if (adjacent == NO_ID)
        return absl::nullopt;
    return adjacent;
}

template <index_t dimension>
absl::optional<PolyhedronFacet> SolidMesh<dimension>::polyhedron_adjacent_facet(
    const PolyhedronFacet& polyhedron_facet) const {
    check_facet(*impl_, polyhedron_facet, "SolidMesh::polyhedron_adjacent_facet");
    return impl_->adjacent_facet(polyhedron_facet);
}

template <index_t dimension>
bool SolidMesh<dimension>::is_polyhedron_facet_on_border(
    const PolyhedronFacet& polyhedron_facet) const {
    check_facet(*impl_, polyhedron_facet, "SolidMesh::is_polyhedron_facet_on_border");
    return impl_->polyhedron_adjacents[impl_->slot(polyhedron_facet.polyhedron_id,
                                                   polyhedron_facet.facet_id)] == NO_ID;
}

template <index_t dimension>
index_t SolidMesh<dimension>::polyhedron_facet(
    const PolyhedronFacet& polyhedron_facet) const {
    check_facet(*impl_, polyhedron_facet, "SolidMesh::polyhedron_facet");
    // Reads the stored-facet index kept per polyhedron facet, in the same slot layout as the
    // adjacencies.
    return impl_->polyhedron_facets[impl_->slot(polyhedron_facet.polyhedron_id,
                                                polyhedron_facet.facet_id)];
}

template <index_t dimension>
absl::optional<PolyhedronFacet> SolidMesh<dimension>::polyhedron_facet_from_vertices(
    absl::Span<const index_t> vertices) const {
    // The size is checked first because the table key is a fixed array of three built from the
    // span.
    if (vertices.size() != 3) {
        throw QuarzelException(
            "[SolidMesh::polyhedron_facet_from_vertices] A facet has 3 "
            "vertices, not ",
            vertices.size(), ".");
    }
    // facet_polyhedra maps the stored facet found to the polyhedron facet returned; no match gives
    // empty.
    const auto facet = impl_->facet_table().find({vertices[0], vertices[1], vertices[2]});
    if (!facet)
        return absl::nullopt;
    return impl_->facet_polyhedra[*facet];
}

template <index_t dimension>
absl::optional<PolyhedronFacetEdge>
SolidMesh<dimension>::polyhedron_facet_edge_from_vertices(
    const std::array<index_t, 2>& vertices) const {
    detail::check_index(vertices[0], this->nb_vertices(),
                        "SolidMesh::polyhedron_facet_edge_from_vertices", "vertex");
    detail::check_index(vertices[1], this->nb_vertices(),
                        "SolidMesh::polyhedron_facet_edge_from_vertices", "vertex");
    // Tries each polyhedron around vertices[0] in around_vertex order and returns the first match;
    // a vertex of no polyhedron yields empty.
    for (const auto& around : impl_->around_vertex(vertices[0])) {
        if (auto edge =
                polyhedron_facet_edge_from_vertices(vertices, around.polyhedron_id)) {
            return edge;
        }
    }
    return absl::nullopt;
}

template <index_t dimension>
absl::optional<PolyhedronFacetEdge>
SolidMesh<dimension>::polyhedron_facet_edge_from_vertices(
    const std::array<index_t, 2>& vertices, index_t polyhedron) const {
    check_polyhedron(*impl_, polyhedron,
                     "SolidMesh::polyhedron_facet_edge_from_vertices");
    // local_vertex gives NO_LID for a vertex not in the polyhedron; a == b covers the same vertex
    // given twice, which forms no edge.
    const local_index_t a = impl_->local_vertex(polyhedron, vertices[0]);
    const local_index_t b = impl_->local_vertex(polyhedron, vertices[1]);
    if (a == NO_LID || b == NO_LID || a == b)
        return absl::nullopt;
    for (local_index_t f = 0; f < 4; ++f) {
        // The code treats local facet f as lacking local vertex f, so facets a and b are skipped.
        // The first match is thus in the lowest-numbered facet holding the edge: for a = 0, b = 1,
        // facet 2 is searched first.
        if (f == a || f == b)
            continue;
        const auto& locals = detail::SolidMeshImpl<dimension>::facet_locals[f];
        for (local_index_t k = 0; k < 3; ++k) {
            const local_index_t start = locals[k];
            const local_index_t end = locals[(k + 1) % 3];
            // The edge matches in either direction; k names the facet edge from locals[k] to
            // locals[(k + 1) % 3].
            if ((start == a && end == b) || (start == b && end == a)) {
                return PolyhedronFacetEdge{{polyhedron, f}, k};
            }
        }
    }
    return absl::nullopt;
}

template <index_t dimension>
absl::optional<PolyhedronVertex> SolidMesh<dimension>::polyhedron_around_vertex(
    index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(),
                        "SolidMesh::polyhedron_around_vertex", "vertex");
    const PolyhedronVertex& star = impl_->vertex_polyhedra[vertex];
    // NO_ID in the stored polyhedron vertex marks a vertex that no polyhedron uses.
    if (star.polyhedron_id == NO_ID)
        return absl::nullopt;
    return star;
}

template <index_t dimension>
PolyhedraAroundVertex SolidMesh<dimension>::polyhedra_around_vertex(
    index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(), "SolidMesh::polyhedra_around_vertex",
                        "vertex");
    return impl_->around_vertex(vertex);
}

template <index_t dimension>
PolyhedraAroundEdge SolidMesh<dimension>::polyhedra_around_edge(
    const std::array<index_t, 2>& vertices) const {
    detail::check_index(vertices[0], this->nb_vertices(),
                        "SolidMesh::polyhedra_around_edge", "vertex");
    detail::check_index(vertices[1], this->nb_vertices(),
                        "SolidMesh::polyhedra_around_edge", "vertex");
    // A repeated vertex forms no edge; this overload returns empty, while the overload taking
    // first_polyhedron throws.
    if (vertices[0] == vertices[1])
        return {};
    for (const auto& around : impl_->around_vertex(vertices[0])) {
        // The first polyhedron around vertices[0] that also has vertices[1] seeds the turn around
        // the edge; around_edge gets true here and false in the other overload.
        if (impl_->local_vertex(around.polyhedron_id, vertices[1]) != NO_LID) {
            return impl_->around_edge(vertices[0], vertices[1], around.polyhedron_id,
                                      true);
        }
    }
    return {};
}

template <index_t dimension>
PolyhedraAroundEdge SolidMesh<dimension>::polyhedra_around_edge(
    const std::array<index_t, 2>& vertices, index_t first_polyhedron) const {
    check_polyhedron(*impl_, first_polyhedron, "SolidMesh::polyhedra_around_edge");
    // The vertices must differ and both be in first_polyhedron, or this overload throws.
    if (vertices[0] == vertices[1] ||
        impl_->local_vertex(first_polyhedron, vertices[0]) == NO_LID ||
        impl_->local_vertex(first_polyhedron, vertices[1]) == NO_LID) {
        throw QuarzelException("[SolidMesh::polyhedra_around_edge] Polyhedron ",
                               first_polyhedron, " has no edge from vertex ", vertices[0],
                               " to vertex ", vertices[1], ".");
    }
    return impl_->around_edge(vertices[0], vertices[1], first_polyhedron, false);
}

template <index_t dimension>
SolidVerticesAroundVertex SolidMesh<dimension>::vertices_around_vertex(
    index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(), "SolidMesh::vertices_around_vertex",
                        "vertex");
    SolidVerticesAroundVertex result;
    for (const auto& around : impl_->around_vertex(vertex)) {
        for (local_index_t k = 0; k < 4; ++k) {
            const index_t neighbour = impl_->vertex(around.polyhedron_id, k);
            // Duplicates are removed by a linear search of the result, so the cost grows with the
            // square of the neighbour count; the order is that of first appearance.
            if (neighbour != vertex &&
                std::find(result.begin(), result.end(), neighbour) == result.end()) {
                result.push_back(neighbour);
            }
        }
    }
    return result;
}

template <index_t dimension>
bool SolidMesh<dimension>::is_vertex_on_border(index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(), "SolidMesh::is_vertex_on_border",
                        "vertex");
    for (const auto& around : impl_->around_vertex(vertex)) {
        for (local_index_t f = 0; f < 4; ++f) {
            // Facet around.vertex_id is skipped because the code treats it as opposite the vertex.
            // Any other facet of a polyhedron around the vertex with NO_ID adjacency puts the
            // vertex on the border. With no polyhedron around it the loop never runs, so the
            // result is false.
            if (f != around.vertex_id &&
                impl_->polyhedron_adjacents[impl_->slot(around.polyhedron_id, f)] ==
                    NO_ID) {
                return true;
            }
        }
    }
    return false;
}

template <index_t dimension>
const SolidFacets<dimension>& SolidMesh<dimension>::facets() const {
    return impl_->facets;
}

template <index_t dimension>
const SolidEdges<dimension>& SolidMesh<dimension>::edges() const {
    return impl_->edges;
}

template <index_t dimension>
AttributeManager& SolidMesh<dimension>::polyhedron_attribute_manager() const {
    // The manager is returned non-const from a const method, so attributes can be edited through a
    // const mesh.
    return impl_->polyhedron_attributes;
}

// Explicit instantiation compiles dimension 3 only, the one dimension the class's static_assert
// allows.
template class SolidMesh<3>;

}  // namespace lithra
