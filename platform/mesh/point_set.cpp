#include "platform/mesh/point_set.h"

#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
PointSet<dimension>::PointSet() : impl_(new detail::VertexStorage<dimension>) {}

template <index_t dimension>
PointSet<dimension>::~PointSet() = default;

template <index_t dimension>
std::unique_ptr<PointSet<dimension>> PointSet<dimension>::create() {
    return std::unique_ptr<PointSet>(new PointSet);
}

template <index_t dimension>
std::unique_ptr<PointSet<dimension>> PointSet<dimension>::clone() const {
    auto copy = create();
    copy->impl_->copy_from(*impl_);
    return copy;
}

template <index_t dimension>
const uuid& PointSet<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
index_t PointSet<dimension>::nb_vertices() const {
    return impl_->nb();
}

template <index_t dimension>
const Point<dimension>& PointSet<dimension>::point(index_t vertex) const {
    detail::check_index(vertex, impl_->nb(), "PointSet::point", "vertex");
    return impl_->points[vertex];
}

template <index_t dimension>
BoundingBox<dimension> PointSet<dimension>::bounding_box() const {
    return impl_->bounding_box();
}

template <index_t dimension>
AttributeManager& PointSet<dimension>::vertex_attribute_manager() const {
    return impl_->attributes;
}

template class PointSet<2>;
template class PointSet<3>;

}  // namespace lithra
