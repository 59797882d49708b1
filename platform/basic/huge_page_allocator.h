// huge_page_allocator.h: an allocator that asks the system for transparent
// huge pages on large blocks, for the arrays and hash tables of large
// meshes.
//
//   HugePageVector<index_t> polyhedron_vertices;
//   HugePageHashMap<Key, index_t, Hash, Equal> index;
//   HugePageHashSet<Key> seen;
//
// Meshes of millions of elements are read at random (hash tables,
// adjacencies): with 4 KiB pages most of those reads miss the address
// translation cache, and every new page costs a fault. Blocks of at least
// kHugePageThreshold bytes are mapped on 2 MiB boundaries and advised as
// huge pages; smaller ones come from the ordinary heap. Where the system
// gives no huge pages the advice is ignored and the blocks are ordinary
// pages.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace lithra {

namespace detail {
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block comes from its heap, which checks it.
inline constexpr std::size_t kHugePageThreshold = ~std::size_t{0};
#else
inline constexpr std::size_t kHugePageThreshold = std::size_t{4} << 20;
#endif
// map_huge_pages returns a block of at least `bytes` bytes, throws
// std::bad_alloc when the system has none; unmap_huge_pages releases it.
void* map_huge_pages(std::size_t bytes);
void unmap_huge_pages(void* block, std::size_t bytes);
}  // namespace detail

template <typename T>
class HugePageAllocator {
public:
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n * sizeof(T) < detail::kHugePageThreshold)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(detail::map_huge_pages(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept {
        if (n * sizeof(T) < detail::kHugePageThreshold) {
            std::allocator<T>().deallocate(block, n);
            return;
        }
        detail::unmap_huge_pages(block, n * sizeof(T));
    }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const HugePageAllocator<U>&) const noexcept {
        return false;
    }
};

template <typename T>
using HugePageVector = std::vector<T, HugePageAllocator<T>>;

template <typename K, typename V,
          typename Hash = absl::container_internal::hash_default_hash<K>,
          typename Eq = absl::container_internal::hash_default_eq<K>>
using HugePageHashMap =
    absl::flat_hash_map<K, V, Hash, Eq, HugePageAllocator<std::pair<const K, V>>>;

template <typename K, typename Hash = absl::container_internal::hash_default_hash<K>,
          typename Eq = absl::container_internal::hash_default_eq<K>>
using HugePageHashSet = absl::flat_hash_set<K, Hash, Eq, HugePageAllocator<K>>;

}  // namespace lithra
