/*
 * PointSet hands "PointSet::point" to Mesh as the name used in its missing-vertex message. Objects
 * come only from create, because the constructor is private. clone copies the vertex storage into
 * a newly created set.
 */
#include "platform/mesh/point_set.h"

#include "platform/mesh/detail/vertex_storage.h"

namespace lithra {

template <index_t dimension>
PointSet<dimension>::PointSet() : Mesh<dimension>("PointSet::point") {}

template <index_t dimension>
PointSet<dimension>::~PointSet() = default;

template <index_t dimension>
std::unique_ptr<PointSet<dimension>> PointSet<dimension>::create() {
    // Plain new is used because std::make_unique cannot reach the private constructor.
    return std::unique_ptr<PointSet>(new PointSet);
}

template <index_t dimension>
std::unique_ptr<PointSet<dimension>> PointSet<dimension>::clone() const {
    auto copy = create();
    // The copy's vertex storage takes this set's storage, so points, vertex attributes and the id
    // come along.
    copy->vertices().copy_from(this->vertices());
    return copy;
}

template class PointSet<2>;
template class PointSet<3>;

}  // namespace lithra
