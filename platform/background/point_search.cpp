/*
 * Builds the nearest-vertex search lazily, from the derived class's searched_points, on the first
 * vertex_search call after construction or invalidation. invalidate_vertex_search drops the tree
 * so the next query rebuilds it.
 */
#include "platform/background/point_search.h"

namespace lithra {

template <index_t dimension>
PointSearch<dimension>::PointSearch() = default;

template <index_t dimension>
PointSearch<dimension>::~PointSearch() = default;

template <index_t dimension>
PointSearch<dimension>::PointSearch(PointSearch&&) noexcept = default;

template <index_t dimension>
PointSearch<dimension>& PointSearch<dimension>::operator=(PointSearch&&) noexcept =
    default;

template <index_t dimension>
const NNSearch<dimension>& PointSearch<dimension>::vertex_search() const {
    // search_ is mutable, so a const query can build and cache the tree.
    if (!search_) {
        search_ = std::make_unique<NNSearch<dimension>>(searched_points());
    }
    return *search_;
}

template <index_t dimension>
void PointSearch<dimension>::invalidate_vertex_search() {
    search_.reset();
}

template class PointSearch<2>;

}  // namespace lithra
