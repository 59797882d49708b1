// tetrahedral_solid.h: a SolidMesh of tetrahedra, with the geometric
// tetrahedron of each polyhedron.
//
//   auto solid = TetrahedralSolid<3>::create();
//   auto builder = TetrahedralSolidBuilder<3>::create(*solid);
//   builder->create_vertices(4);            // then set_point(...)
//   index_t t = builder->create_tetrahedron({0, 1, 2, 3});
//   Tetrahedron shape = solid->tetrahedron(t);
//
// Every SolidMesh query applies, with the local numbering of solid_mesh.h
// (facet f opposite vertex f), which is also that of Tetrahedron.
#pragma once

#include <array>
#include <memory>

#include "platform/geometry/tetrahedron.h"
#include "platform/mesh/solid_mesh.h"

namespace lithra {

template <index_t dimension>
class TetrahedralSolid : public SolidMesh<dimension> {
public:
    static std::unique_ptr<TetrahedralSolid> create();

    // clone is a deep copy: points, tetrahedra, facets, edges, adjacencies,
    // attributes and id.
    std::unique_ptr<TetrahedralSolid> clone() const;

    // tetrahedron: the points of the polyhedron's vertices 0 to 3.
    Tetrahedron tetrahedron(index_t polyhedron) const;

    // opposite_edge_incident_facets: the two facets of `polyhedron` that do
    // not hold the edge joining the two vertices (they meet on the opposite
    // edge): the facet opposite vertices[0], then the one opposite
    // vertices[1]. Throws when the polyhedron lacks either vertex.
    std::array<PolyhedronFacet, 2> opposite_edge_incident_facets(
        index_t polyhedron, const std::array<index_t, 2>& vertices) const;

private:
    TetrahedralSolid() = default;
    std::unique_ptr<SolidMesh<dimension>> clone_mesh() const override;
};

using TetrahedralSolid3D = TetrahedralSolid<3>;

}  // namespace lithra
