#include "platform/numerics/detail/parallel_runner.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace lithra::detail {
namespace {

// Every item is visited exactly once, by chunks of consecutive items, and a
// sum gives the same bits at every run, for lengths below and above the
// threshold of spreading.
TEST(ParallelRunner, CoversEachItemOnceAndSumsReproducibly) {
    ParallelRunner runner(3);
    for (const index_t nb_items : {0u, 1u, 5u, 100u, 100003u}) {
        std::vector<std::atomic<int>> visits(nb_items);
        for (auto& visit : visits)
            visit = 0;
        runner.run(
            nb_items,
            [&](index_t begin, index_t end, index_t chunk) {
                EXPECT_LT(chunk, runner.nb_threads());
                for (index_t i = begin; i < end; ++i)
                    ++visits[i];
            },
            16);
        for (index_t i = 0; i < nb_items; ++i)
            EXPECT_EQ(visits[i], 1) << "item " << i;
        const auto term = [](index_t begin, index_t end) {
            double sum = 0;
            for (index_t i = begin; i < end; ++i)
                sum += 1.0 / (1.0 + i);
            return sum;
        };
        const double first = runner.sum(nb_items, term, 16);
        for (int repeat = 0; repeat < 5; ++repeat)
            EXPECT_EQ(runner.sum(nb_items, term, 16), first);
    }
}

}  // namespace
}  // namespace lithra::detail
