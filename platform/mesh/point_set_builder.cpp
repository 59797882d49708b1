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
    points_.impl_->id = id;
}

template <index_t dimension>
index_t PointSetBuilder<dimension>::create_point(const Point<dimension>& point) {
    const index_t vertex = points_.impl_->create(1);
    points_.impl_->points[vertex] = point;
    return vertex;
}

template <index_t dimension>
index_t PointSetBuilder<dimension>::create_vertices(index_t nb) {
    return points_.impl_->create(nb);
}

template <index_t dimension>
void PointSetBuilder<dimension>::set_point(index_t vertex,
                                           const Point<dimension>& point) {
    detail::check_index(vertex, points_.impl_->nb(), "PointSetBuilder::set_point",
                        "vertex");
    points_.impl_->points[vertex] = point;
}

template <index_t dimension>
std::vector<index_t> PointSetBuilder<dimension>::delete_vertices(
    const std::vector<bool>& to_delete) {
    if (to_delete.size() != points_.impl_->nb()) {
        throw QuarzelException("[PointSetBuilder::delete_vertices] ", to_delete.size(),
                               " flags given for ", points_.impl_->nb(), " vertices.");
    }
    return points_.impl_->remove(to_delete);
}

template class PointSetBuilder<2>;
template class PointSetBuilder<3>;

}  // namespace lithra
