/*
 * Read-only side of a curve whose edge ends and per-vertex edge lists sit in a private impl object
 * that only EdgedCurveBuilder, a friend, writes. Each query checks its indices with
 * detail::check_index before reading storage, and throws QuarzelException for a missing edge,
 * vertex or local vertex.
 */
#include "platform/mesh/edged_curve.h"

#include "platform/mesh/detail/edged_curve_impl.h"

namespace lithra {

// The Mesh base is built before impl_, so this->vertices() already exists when it is handed to the
// impl.
template <index_t dimension>
EdgedCurve<dimension>::EdgedCurve()
    : Mesh<dimension>("EdgedCurve::point"),
      impl_(new detail::EdgedCurveImpl<dimension>(this->vertices())) {}

// Defined here, not in the header, because destroying impl_ needs EdgedCurveImpl to be a complete
// type, and this file includes its definition.
template <index_t dimension>
EdgedCurve<dimension>::~EdgedCurve() = default;

template <index_t dimension>
std::unique_ptr<EdgedCurve<dimension>> EdgedCurve<dimension>::create() {
    return std::unique_ptr<EdgedCurve>(new EdgedCurve);
}

template <index_t dimension>
std::unique_ptr<EdgedCurve<dimension>> EdgedCurve<dimension>::clone() const {
    auto copy = create();
    // The new curve starts empty, and the impl's copy_from brings the content over; the clone test
    // shows that the id and edge attributes come along.
    copy->impl_->copy_from(*impl_);
    return copy;
}

template <index_t dimension>
index_t EdgedCurve<dimension>::nb_edges() const {
    return static_cast<index_t>(impl_->edge_vertices.size());
}

template <index_t dimension>
index_t EdgedCurve<dimension>::edge_vertex(const EdgeVertex& edge_vertex) const {
    detail::check_index(edge_vertex.edge_id, nb_edges(), "EdgedCurve::edge_vertex",
                        "edge");
    // A local vertex must be 0 or 1, so {0, 2} throws.
    detail::check_index(edge_vertex.vertex_id, 2, "EdgedCurve::edge_vertex",
                        "local vertex");
    return impl_->edge_vertices[edge_vertex.edge_id][edge_vertex.vertex_id];
}

template <index_t dimension>
const std::array<index_t, 2>& EdgedCurve<dimension>::edge_vertices(index_t edge) const {
    detail::check_index(edge, nb_edges(), "EdgedCurve::edge_vertices", "edge");
    // The reference points into the impl's edge list, so a later builder call that adds or removes
    // edges may invalidate it.
    return impl_->edge_vertices[edge];
}

template <index_t dimension>
Segment<dimension> EdgedCurve<dimension>::segment(index_t edge) const {
    detail::check_index(edge, nb_edges(), "EdgedCurve::segment", "edge");
    const auto& vertices = impl_->edge_vertices[edge];
    return Segment<dimension>{impl_->vertices.points[vertices[0]],
                              impl_->vertices.points[vertices[1]]};
}

template <index_t dimension>
EdgesAroundVertex EdgedCurve<dimension>::edges_around_vertex(index_t vertex) const {
    detail::check_index(vertex, this->nb_vertices(), "EdgedCurve::edges_around_vertex",
                        "vertex");
    return impl_->vertex_edges[vertex];
}

template <index_t dimension>
AttributeManager& EdgedCurve<dimension>::edge_attribute_manager() const {
    return impl_->edge_attributes;
}

// Only 2D and 3D are instantiated, so other dimensions fail to link.
template class EdgedCurve<2>;
template class EdgedCurve<3>;

}  // namespace lithra
