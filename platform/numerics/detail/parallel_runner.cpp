/*
 * Runs chunked loops on a fixed pool: the calling thread runs chunk 0, and worker k, started once
 * per extra thread, runs only chunk k of each loop. run publishes the task under the mutex and
 * bumps generation. Workers notice the change by polling published or waiting on wake. Each
 * finished worker decrements nb_pending, and the last one notifies done. run returns after that,
 * and the task pointer is cleared between loops.
 */
#include "platform/numerics/detail/parallel_runner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lithra::detail {

struct ParallelRunner::Impl {
    index_t nb_threads = 1;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    // generation counts the loops handed out, so that a worker woken twice
    // never runs the same loop twice.
    std::uint64_t generation = 0;
    // The same counters readable without the lock, so that a thread about to
    // sleep first polls them for a few microseconds: the next loop usually
    // comes sooner than a sleeping thread wakes.
    std::atomic<std::uint64_t> published{0};
    std::atomic<index_t> nb_pending{0};
    bool stopping = false;
    const Task* task = nullptr;
    index_t nb_items = 0;
    index_t nb_chunks = 0;

    // poll spins until ready() holds or about POLL_ROUNDS rounds pass.
    template <typename Ready>
    static void poll(const Ready& ready) {
        for (int round = 0; round < POLL_ROUNDS && !ready(); ++round)
            std::this_thread::yield();
    }
    static constexpr int POLL_ROUNDS = 200;

    // Bounds depend only on nb_items and nb_chunks: 10 items in 3 chunks give [0, 3), [3, 6) and
    // [6, 10). The 64-bit products keep nb_items * chunk from overflowing.
    std::pair<index_t, index_t> bounds(index_t chunk) const {
        const std::uint64_t begin = std::uint64_t{nb_items} * chunk / nb_chunks;
        const std::uint64_t end = std::uint64_t{nb_items} * (chunk + 1) / nb_chunks;
        return {static_cast<index_t>(begin), static_cast<index_t>(end)};
    }

    void work(index_t chunk) {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // Nothing new was published, so the worker spins briefly without the lock before it
            // sleeps on wake.
            if (!stopping && generation == seen) {
                lock.unlock();
                poll([&] { return published.load(std::memory_order_acquire) != seen; });
                lock.lock();
            }
            // The predicate guards against spurious wake-ups and against loops published before
            // the wait began.
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            seen = generation;
            // A loop with fewer chunks than threads leaves this worker idle, and it does not count
            // in nb_pending; it only records the generation.
            if (chunk >= nb_chunks)
                continue;
            const auto [begin, end] = bounds(chunk);
            lock.unlock();
            (*task)(begin, end, chunk);
            lock.lock();
            // The decrement is made with the mutex held, so run either sees the count at zero or
            // is already waiting on done, and the notification cannot be lost.
            if (nb_pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
                done.notify_one();
        }
    }
};

ParallelRunner::ParallelRunner(index_t nb_threads) : impl_(std::make_unique<Impl>()) {
    if (nb_threads == 0) {
        // hardware_concurrency may report 0, so at least one thread is kept.
        nb_threads = std::max(1u, std::thread::hardware_concurrency());
    }
    impl_->nb_threads = nb_threads;
    for (index_t chunk = 1; chunk < nb_threads; ++chunk) {
        // Each worker captures this, so the runner must stay at its address while workers live.
        impl_->workers.emplace_back([this, chunk] { impl_->work(chunk); });
    }
}

ParallelRunner::~ParallelRunner() {
    {
        // stopping is set under the lock so a worker cannot test the predicate and then miss the
        // notify_all.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    for (auto& worker : impl_->workers)
        worker.join();
}

index_t ParallelRunner::nb_threads() const {
    return impl_->nb_threads;
}

index_t ParallelRunner::run(index_t nb_items, const Task& task,
                            index_t min_items_per_chunk) {
    const index_t wanted =
        std::max<index_t>(1, nb_items / std::max<index_t>(1, min_items_per_chunk));
    const index_t nb_chunks = std::min(impl_->nb_threads, wanted);
    if (nb_chunks <= 1) {
        task(0, nb_items, 0);
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->task = &task;
        impl_->nb_items = nb_items;
        impl_->nb_chunks = nb_chunks;
        // Only the workers' chunks are pending; chunk 0 runs on this thread.
        impl_->nb_pending.store(nb_chunks - 1, std::memory_order_relaxed);
        ++impl_->generation;
        impl_->published.store(impl_->generation, std::memory_order_release);
    }
    impl_->wake.notify_all();
    const auto [begin, end] = impl_->bounds(0);
    task(begin, end, 0);
    Impl::poll([&] { return impl_->nb_pending.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // The brief poll usually finds the count at zero; the wait covers workers still running.
    impl_->done.wait(lock, [&] { return impl_->nb_pending.load() == 0; });
    impl_->task = nullptr;
    return nb_chunks;
}

double ParallelRunner::sum(index_t nb_items,
                           const std::function<double(index_t, index_t)>& term,
                           index_t min_items_per_chunk) {
    std::vector<double> partial(impl_->nb_threads, 0.0);
    const index_t nb_chunks = run(
        nb_items,
        [&](index_t begin, index_t end, index_t chunk) {
            // Each chunk writes its own slot, so the chunks need no synchronisation, and nb_chunks
            // never exceeds nb_threads.
            partial[chunk] = term(begin, end);
        },
        min_items_per_chunk);
    double total = 0;
    // Adding in chunk order over fixed bounds gives the same bits on every run with the same
    // thread count.
    for (index_t chunk = 0; chunk < nb_chunks; ++chunk)
        total += partial[chunk];
    return total;
}

}  // namespace lithra::detail
