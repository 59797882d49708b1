/*
 * Maps anonymous memory rounded up to whole 2 MiB pages and aligned on 2 MiB, for
 * HugePageAllocator's large blocks; unmapping rounds the size the same way, so callers pass the
 * byte count they allocated with.
 */
#include "platform/basic/huge_page_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace lithra {
namespace detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t rounded_to_huge_pages(std::size_t bytes) {
    // Example: 5 MiB becomes 6 MiB, the next multiple of 2 MiB.
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* map_huge_pages(std::size_t bytes) {
    const std::size_t size = rounded_to_huge_pages(bytes);
    // One huge page more than needed, to cut an aligned block out of it.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    // Trimming the unaligned head and the surplus tail leaves exactly size bytes mapped at the
    // aligned address.
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void unmap_huge_pages(void* block, std::size_t bytes) {
    munmap(block, rounded_to_huge_pages(bytes));
}

}  // namespace detail
}  // namespace lithra
