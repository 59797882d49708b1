/*
 * Checks that HugePageVector and HugePageHashMap keep their contents while growing past
 * kHugePageThreshold, and that mapped blocks start on a 2 MiB boundary.
 */
#include "platform/basic/huge_page_allocator.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace lithra {
namespace {

TEST(HugePageAllocator, LargeBlocksAreAlignedAndContainersWorkAcrossTheThreshold) {
    // Grows from ordinary heap blocks to mapped ones, copying on the way.
    HugePageVector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 3'000'000; ++i)
        values.push_back(i);
    // Alignment is checked only when the final capacity took the mapped path; under
    // AddressSanitizer the threshold keeps every block on the heap.
    if (values.capacity() * sizeof(std::uint32_t) >= detail::kHugePageThreshold) {
        EXPECT_EQ(
            reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20),
            0u);
    }
    for (std::uint32_t i = 0; i < values.size(); i += 9973)
        ASSERT_EQ(values[i], i);
    values.resize(10);
    // Ten values need 40 bytes, under the threshold, so any new block comes from the heap.
    values.shrink_to_fit();
    EXPECT_EQ(values.back(), 9u);

    HugePageHashMap<std::uint32_t, std::uint32_t> squares;
    for (std::uint32_t i = 0; i < 500'000; ++i)
        squares.emplace(i, i * i);
    EXPECT_EQ(squares.at(1234), 1234u * 1234u);
    squares.clear();
    EXPECT_TRUE(squares.empty());
}

}  // namespace
}  // namespace lithra
