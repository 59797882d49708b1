/*
 * MeshSimplices owns a SimplexTable of 2-vertex or 3-vertex simplices, created with it and
 * destroyed with it. Every query forwards to the table. Only simplex_vertices checks its index,
 * and it uses the names given at construction for its message.
 */
#include "platform/mesh/mesh_simplices.h"

#include "platform/mesh/detail/simplex_table.h"
#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t nb_simplex_vertices>
MeshSimplices<nb_simplex_vertices>::MeshSimplices(const char* vertices_operation,
                                                  const char* simplex_name)
    : table_(new detail::SimplexTable<nb_simplex_vertices>),
      vertices_operation_(vertices_operation),
      simplex_name_(simplex_name) {}

// Defined here, where SimplexTable is a complete type, because the unique_ptr member's deleter
// needs that type's definition.
template <index_t nb_simplex_vertices>
MeshSimplices<nb_simplex_vertices>::~MeshSimplices() = default;

template <index_t nb_simplex_vertices>
index_t MeshSimplices<nb_simplex_vertices>::nb_simplices() const {
    return table_->size();
}

template <index_t nb_simplex_vertices>
absl::optional<index_t> MeshSimplices<nb_simplex_vertices>::simplex_from_vertices(
    const Vertices& vertices) const {
    return table_->find(vertices);
}

template <index_t nb_simplex_vertices>
auto MeshSimplices<nb_simplex_vertices>::simplex_vertices(index_t simplex) const
    -> const Vertices& {
    // For a solid with 4 facets, index 4 gives "[SolidFacets::facet_vertices] There is no facet 4
    // (the mesh has 4)."
    detail::check_index(simplex, table_->size(), vertices_operation_, simplex_name_);
    return table_->vertices(simplex);
}

template <index_t nb_simplex_vertices>
AttributeManager& MeshSimplices<nb_simplex_vertices>::simplex_attribute_manager() const {
    return table_->attributes();
}

// Only the 2-vertex and 3-vertex tables are instantiated, so other vertex counts will not link.
template class MeshSimplices<2>;
template class MeshSimplices<3>;

}  // namespace lithra
