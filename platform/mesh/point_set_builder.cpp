/*
 * PointSetBuilder writes straight into its point set's vertex storage. The two calls that take an
 * index or flags validate them first and throw before any change.
 */
#include "platform/mesh/point_set_builder.h"

#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
std::unique_ptr<PointSetBuilder<dimension>> PointSetBuilder<dimension>::create(
    PointSet<dimension>& points) {
    return std::unique_ptr<PointSetBuilder>(new PointSetBuilder(points));
}

template <index_t dimension>
void PointSetBuilder<dimension>::set_id(const uuid& id) {
    points_.vertices().id = id;
}

template <index_t dimension>
index_t PointSetBuilder<dimension>::create_point(const Point<dimension>& point) {
    // create(1) appends one vertex at the origin and returns its index, which then receives the
    // given point.
    const index_t vertex = points_.vertices().create(1);
    points_.vertices().points[vertex] = point;
    return vertex;
}

template <index_t dimension>
index_t PointSetBuilder<dimension>::create_vertices(index_t nb) {
    // Returns the index of the first new vertex; the new vertices follow it in order.
    return points_.vertices().create(nb);
}

template <index_t dimension>
void PointSetBuilder<dimension>::set_point(index_t vertex,
                                           const Point<dimension>& point) {
    // check_index throws for an index at or past the vertex count, so the point is never written
    // out of range.
    detail::check_index(vertex, points_.vertices().nb(), "PointSetBuilder::set_point",
                        "vertex");
    points_.vertices().points[vertex] = point;
}

template <index_t dimension>
std::vector<index_t> PointSetBuilder<dimension>::delete_vertices(
    const std::vector<bool>& to_delete) {
    // One flag per vertex is required: one flag for six vertices throws, and nothing is removed.
    if (to_delete.size() != points_.vertices().nb()) {
        throw QuarzelException("[PointSetBuilder::delete_vertices] ", to_delete.size(),
                               " flags given for ", points_.vertices().nb(),
                               " vertices.");
    }
    // remove returns the renumbering. For example, {false, true, false, true, false, false} gives
    // {0, NO_ID, 1, NO_ID, 2, 3}.
    return points_.vertices().remove(to_delete);
}

template class PointSetBuilder<2>;
template class PointSetBuilder<3>;

}  // namespace lithra
