/*
 * Backs the stored edges of a surface mesh with a table of vertex pairs. The edge count, the
 * lookup by vertices, the vertices of an edge and the attributes all forward to that table.
 * edge_vertices range-checks its index first and throws on a bad one.
 */
#include "platform/mesh/surface_edges.h"

#include "platform/mesh/detail/simplex_table.h"
#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
SurfaceEdges<dimension>::SurfaceEdges() : table_(new detail::SimplexTable<2>) {}

template <index_t dimension>
SurfaceEdges<dimension>::~SurfaceEdges() = default;

template <index_t dimension>
index_t SurfaceEdges<dimension>::nb_edges() const {
    return table_->size();
}

template <index_t dimension>
absl::optional<index_t> SurfaceEdges<dimension>::edge_from_vertices(
    const std::array<index_t, 2>& vertices) const {
    // Empty when no stored edge joins the two vertices; the header's example finds the same edge
    // for either order of the pair.
    return table_->find(vertices);
}

template <index_t dimension>
const std::array<index_t, 2>& SurfaceEdges<dimension>::edge_vertices(index_t edge) const {
    detail::check_index(edge, nb_edges(), "SurfaceEdges::edge_vertices", "edge");
    return table_->vertices(edge);
}

template <index_t dimension>
AttributeManager& SurfaceEdges<dimension>::edge_attribute_manager() const {
    return table_->attributes();
}

// Explicit instantiations: only 2D and 3D edges exist, so any other dimension fails at link time.
template class SurfaceEdges<2>;
template class SurfaceEdges<3>;

}  // namespace lithra
