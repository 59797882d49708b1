// numeric_vector.h: the vector type of the solver's large arrays, whose
// memory is handed out in huge pages where the system allows it.
//
//   NumericVector x(layout.nb_entries, 0.0);   // a std::vector<double>
//
// A 10-million-node solve touches about 1.5 GB of fresh memory; in 4 KiB
// pages, the page faults alone took longer than building the operators.
// Blocks of 4 MiB and more are aligned on 2 MiB and marked for transparent
// huge pages (Linux, when enabled); smaller ones come from operator new.
#pragma once

#include <cstddef>
#include <vector>

namespace lithra::detail {

void* allocate_numeric_block(std::size_t nb_bytes);
void free_numeric_block(void* block, std::size_t nb_bytes);

template <typename T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(allocate_numeric_block(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) { free_numeric_block(block, n * sizeof(T)); }

    template <typename U>
    friend bool operator==(const HugePageAllocator&, const HugePageAllocator<U>&) {
        return true;
    }
    template <typename U>
    friend bool operator!=(const HugePageAllocator&, const HugePageAllocator<U>&) {
        return false;
    }
};

using NumericVector = std::vector<double, HugePageAllocator<double>>;

}  // namespace lithra::detail
