// solid_facets.h: the facets of a SolidMesh, stored once each however many
// polyhedra share them, with their own attributes.
//
//   const auto& facets = solid.facets();
//   absl::optional<index_t> f = facets.facet_from_vertices({7, 2, 5});   // any order
//   facets.facet_vertices(*f);           // as in the polyhedron facet that created it
//   solid.polyhedron_facet({t, 3});      // the stored facet of polyhedron facet (t, 3)
//
// The queries are those of the edges, named for facets (see
// mesh_simplices.h). A facet exists exactly while at least one polyhedron
// has it.
#pragma once

#include "platform/mesh/mesh_simplices.h"

namespace lithra {

namespace detail {
template <index_t dimension>
struct SolidMeshImpl;
}  // namespace detail

template <index_t dimension>
class SolidFacets : public MeshSimplices<3> {
public:
    index_t nb_facets() const { return nb_simplices(); }
    // facet_from_vertices: the facet with these three vertices, given in any
    // order; empty when no polyhedron has it.
    absl::optional<index_t> facet_from_vertices(
        const std::array<index_t, 3>& vertices) const {
        return simplex_from_vertices(vertices);
    }
    // facet_vertices in the order of the polyhedron facet that created it
    // (outward from that polyhedron, see solid_mesh.h).
    const std::array<index_t, 3>& facet_vertices(index_t facet) const {
        return simplex_vertices(facet);
    }
    AttributeManager& facet_attribute_manager() const {
        return simplex_attribute_manager();
    }

private:
    friend struct detail::SolidMeshImpl<dimension>;
    SolidFacets() : MeshSimplices<3>("SolidFacets::facet_vertices", "facet") {}
};

}  // namespace lithra
