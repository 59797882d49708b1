/*
 * Defines SolidFacets by forwarding each query to a detail::SimplexTable<3> that the constructor
 * allocates and table_ holds. The destructor is defined here, where that table type is complete.
 * Only SolidFacets<3> is instantiated.
 */
#include "platform/mesh/solid_facets.h"

#include "platform/mesh/detail/simplex_table.h"
#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
SolidFacets<dimension>::SolidFacets() : table_(new detail::SimplexTable<3>) {}

template <index_t dimension>
SolidFacets<dimension>::~SolidFacets() = default;

template <index_t dimension>
index_t SolidFacets<dimension>::nb_facets() const {
    return table_->size();
}

template <index_t dimension>
absl::optional<index_t> SolidFacets<dimension>::facet_from_vertices(
    const std::array<index_t, 3>& vertices) const {
    return table_->find(vertices);
}

template <index_t dimension>
const std::array<index_t, 3>& SolidFacets<dimension>::facet_vertices(
    index_t facet) const {
    // Only facet_vertices checks its index, throwing when the facet is out of range;
    // facet_from_vertices returns the table's find result unchecked.
    detail::check_index(facet, nb_facets(), "SolidFacets::facet_vertices", "facet");
    return table_->vertices(facet);
}

template <index_t dimension>
AttributeManager& SolidFacets<dimension>::facet_attribute_manager() const {
    return table_->attributes();
}

template class SolidFacets<3>;

}  // namespace lithra
