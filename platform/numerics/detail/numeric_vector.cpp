/*
 * Hands out numeric vector memory: blocks under 4 MiB come from operator new, and larger ones are
 * 2 MiB-aligned blocks marked for huge pages.
 */
#include "platform/numerics/detail/numeric_vector.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lithra::detail {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t MIN_HUGE_BLOCK = std::size_t{4} << 20;

}  // namespace

void* allocate_numeric_block(std::size_t nb_bytes) {
    if (nb_bytes < MIN_HUGE_BLOCK)
        return ::operator new(nb_bytes);
    // aligned_alloc needs a size that is a multiple of the alignment, so a 5 MiB request takes 6
    // MiB. free_numeric_block must get the same nb_bytes to pick the matching release.
    const std::size_t rounded = (nb_bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* block = std::aligned_alloc(HUGE_PAGE, rounded);
    if (block == nullptr)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: without huge pages the block works the same.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void free_numeric_block(void* block, std::size_t nb_bytes) {
    if (nb_bytes < MIN_HUGE_BLOCK) {
        ::operator delete(block);
        return;
    }
    std::free(block);
}

}  // namespace lithra::detail
