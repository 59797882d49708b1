// parallel_runner.h: splits loops over [0, n) among a few threads that live as
// long as the runner, for the numerical kernels of the curvature solver.
//
//   ParallelRunner runner(2);
//   std::vector<double> partial(runner.nb_threads(), 0.0);
//   runner.run(nb_rows, [&](index_t begin, index_t end, index_t chunk) {
//       for (index_t r = begin; r < end; ++r) partial[chunk] += row_sum(r);
//   });
//
// The calling thread runs chunk 0 itself and returns when every chunk is done.
// Chunk bounds depend only on n and on the number of chunks, so a reduction
// summed chunk by chunk in chunk order gives the same bits at every run. Loops
// shorter than `min_items_per_chunk` per chunk run on the calling thread alone,
// as chunk 0: spreading them would cost more in waking threads than they take.
// Tasks must not throw: an exception escaping a worker ends the program.
#pragma once

#include <functional>
#include <memory>

#include "platform/basic/common.h"

namespace lithra::detail {

class ParallelRunner {
public:
    using Task = std::function<void(index_t begin, index_t end, index_t chunk)>;

    // nb_threads: threads taking part, the caller included; 0 means one per
    // hardware core. Starts nb_threads - 1 workers.
    explicit ParallelRunner(index_t nb_threads);
    ~ParallelRunner();
    // Forbids copy and move: the workers hold a pointer to the shared state.
    ParallelRunner(const ParallelRunner&) = delete;
    ParallelRunner& operator=(const ParallelRunner&) = delete;

    index_t nb_threads() const;

    // run calls task(begin, end, chunk) on contiguous chunks covering
    // [0, nb_items), chunk < nb_threads(); returns the number of chunks used.
    index_t run(index_t nb_items, const Task& task, index_t min_items_per_chunk = 4096);

    // sum adds up term(begin, end) over the chunks, in chunk order.
    double sum(index_t nb_items, const std::function<double(index_t, index_t)>& term,
               index_t min_items_per_chunk = 4096);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra::detail
