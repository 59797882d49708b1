// solid_facets.h: the facets of a SolidMesh, stored once each however many
// polyhedra share them, with their own attributes.
//
//   const auto& facets = solid.facets();
//   absl::optional<index_t> f = facets.facet_from_vertices({7, 2, 5});   // any order
//   facets.facet_vertices(*f);           // as in the polyhedron facet that created it
//   solid.polyhedron_facet({t, 3});      // the stored facet of polyhedron facet (t, 3)
//
// The solid's builder keeps the facets in step with the polyhedra: a facet
// exists exactly while at least one polyhedron has it. When polyhedra are
// deleted the remaining facets keep their relative order, and facet
// attributes follow. Lookups are one hash-map access.
#pragma once

#include <array>
#include <memory>

#include <absl/types/optional.h>

#include "platform/basic/attribute_manager.h"

namespace lithra {

template <index_t dimension>
class SolidMeshBuilder;
namespace detail {
template <index_t nb_simplex_vertices>
class SimplexTable;
template <index_t dimension>
struct SolidMeshImpl;
}  // namespace detail

template <index_t dimension>
class SolidFacets {
public:
    ~SolidFacets();
    SolidFacets(const SolidFacets&) = delete;
    SolidFacets& operator=(const SolidFacets&) = delete;

    index_t nb_facets() const;
    // facet_from_vertices: the facet with these three vertices, given in any
    // order; empty when no polyhedron has it.
    absl::optional<index_t> facet_from_vertices(
        const std::array<index_t, 3>& vertices) const;
    // facet_vertices in the order of the polyhedron facet that created it
    // (outward from that polyhedron, see solid_mesh.h).
    const std::array<index_t, 3>& facet_vertices(index_t facet) const;
    AttributeManager& facet_attribute_manager() const;

private:
    friend struct detail::SolidMeshImpl<dimension>;
    friend class SolidMeshBuilder<dimension>;
    SolidFacets();

    std::unique_ptr<detail::SimplexTable<3>> table_;
};

}  // namespace lithra
