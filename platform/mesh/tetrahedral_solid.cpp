/*
 * Defines the tetrahedral solid mesh for dimension 3: creation, cloning by copying all content
 * into a new instance, building a Tetrahedron from a polyhedron's four points, and finding, for an
 * edge of a tetrahedron, the two facets indexed by the edge's end vertices.
 */
#include "platform/mesh/tetrahedral_solid.h"

#include "platform/basic/quarzel_exception.h"

namespace lithra {

template <index_t dimension>
std::unique_ptr<TetrahedralSolid<dimension>> TetrahedralSolid<dimension>::create() {
    return std::unique_ptr<TetrahedralSolid>(new TetrahedralSolid);
}

template <index_t dimension>
std::unique_ptr<TetrahedralSolid<dimension>> TetrahedralSolid<dimension>::clone() const {
    auto copy = create();
    // The copy starts empty and receives all of this mesh's content.
    copy->copy_content(*this);
    return copy;
}

template <index_t dimension>
std::unique_ptr<SolidMesh<dimension>> TetrahedralSolid<dimension>::clone_mesh() const {
    // Returns the derived clone through the SolidMesh interface.
    return clone();
}

template <index_t dimension>
Tetrahedron TetrahedralSolid<dimension>::tetrahedron(index_t polyhedron) const {
    const auto vertices = this->polyhedron_vertices(polyhedron);
    return Tetrahedron{this->point(vertices[0]), this->point(vertices[1]),
                       this->point(vertices[2]), this->point(vertices[3])};
}

// For vertices {7, 3} in a tetrahedron with vertices (3,5,7,9), locals become {2, 0}, and the
// result is facets 2 and 0 of that polyhedron.
template <index_t dimension>
std::array<PolyhedronFacet, 2> TetrahedralSolid<dimension>::opposite_edge_incident_facets(
    index_t polyhedron, const std::array<index_t, 2>& vertices) const {
    const auto polyhedron_vertices = this->polyhedron_vertices(polyhedron);
    std::array<local_index_t, 2> locals{NO_LID, NO_LID};
    for (local_index_t k = 0; k < 4; ++k) {
        for (local_index_t end = 0; end < 2; ++end) {
            if (polyhedron_vertices[k] == vertices[end])
                locals[end] = k;
        }
    }
    // Throws when either vertex is not in the tetrahedron or both ends are the same vertex.
    if (locals[0] == NO_LID || locals[1] == NO_LID || locals[0] == locals[1]) {
        throw QuarzelException(
            "[TetrahedralSolid::opposite_edge_incident_facets] Polyhedron ", polyhedron,
            " has no edge from vertex ", vertices[0], " to vertex ", vertices[1], ".");
    }
    return {PolyhedronFacet{polyhedron, locals[0]},
            PolyhedronFacet{polyhedron, locals[1]}};
}

// Only the 3D version is compiled.
template class TetrahedralSolid<3>;

}  // namespace lithra
