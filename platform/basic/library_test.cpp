/*
 * Tests Library's once-only initialisation: eight threads race through register_and_initialize and
 * do_initialize runs once, and a do_initialize that throws leaves the library uninitialised so the
 * next call retries.
 */
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/library.h"

namespace lithra {
namespace {

std::atomic<int> nb_initializations{0};

class CountingLibrary : public Library {
public:
    static void initialize() { Library::register_and_initialize<CountingLibrary>("Counting"); }

private:
    void do_initialize() override {
        // The sleep widens the window in which other threads reach call_initialize while the first
        // is still inside it, so they must wait on its mutex.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++nb_initializations;
    }
};

TEST(Library, InitializesOnceUnderConcurrentCallsAndRegistersOneInstance) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { CountingLibrary::initialize(); });
    for (auto& thread : threads) thread.join();
    CountingLibrary::initialize();

    EXPECT_EQ(nb_initializations.load(), 1);
    // Singleton::instance is read under Singleton::lock(), as register_and_initialize does.
    std::lock_guard<std::mutex> guard(Singleton::lock());
    auto* library = dynamic_cast<CountingLibrary*>(Singleton::instance(typeid(CountingLibrary)));
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->is_initialized());
    const auto order = Library::initialization_order();
    EXPECT_EQ(std::count(order.begin(), order.end(), "Counting"), 1);
}

class FailingOnceLibrary : public Library {
public:
    static void initialize() { Library::register_and_initialize<FailingOnceLibrary>("Failing"); }
    static inline int nb_attempts = 0;

private:
    void do_initialize() override {
        if (++nb_attempts == 1) throw std::runtime_error("first attempt fails");
    }
};

TEST(Library, FailedInitializationPropagatesAndCanBeRetried) {
    EXPECT_THROW(FailingOnceLibrary::initialize(), std::runtime_error);
    FailingOnceLibrary::initialize();
    FailingOnceLibrary::initialize();
    // Two attempts, the throwing one and the first retry; the third call finds the library
    // initialised and returns.
    EXPECT_EQ(FailingOnceLibrary::nb_attempts, 2);
}

}  // namespace
}  // namespace lithra
