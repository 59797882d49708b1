// growth.h: room for more elements, grown geometrically.
//
//   detail::reserve_growing(polyhedron_vertices, size + 4 * nb_new);
//
// std::vector::reserve allocates exactly what is asked: a mesh that grows by
// batches would then copy all its arrays at every batch. Growing by half the
// capacity at least keeps the copies amortised.
#pragma once

#include <algorithm>
#include <cstddef>

namespace lithra {
namespace detail {

template <typename Container>
void reserve_growing(Container& container, std::size_t size) {
    if (size <= container.capacity())
        return;
    container.reserve(std::max(size, container.capacity() + container.capacity() / 2));
}

}  // namespace detail
}  // namespace lithra
