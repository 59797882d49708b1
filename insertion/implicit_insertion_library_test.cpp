/*
 * Checks that concurrent and repeated calls to ImplicitInsertionLibrary::initialize leave one
 * registered instance. It also checks that each module is initialised exactly once, in the
 * expected order, and that the implicitation module is never brought up.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "insertion/implicit_insertion_library.h"

namespace lithra {
namespace {

TEST(ImplicitInsertionLibrary, RegistersOnceAndInitialisesModulesInOrder) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] { ImplicitInsertionLibrary::initialize(); });
    }
    for (auto& thread : threads)
        thread.join();
    // A call after all threads have joined exercises the already-registered path.
    ImplicitInsertionLibrary::initialize();

    Singleton* insertion = nullptr;
    {
        std::lock_guard<std::mutex> guard(Singleton::lock());
        insertion = Singleton::instance(typeid(ImplicitInsertionLibrary));
    }
    ASSERT_NE(dynamic_cast<ImplicitInsertionLibrary*>(insertion), nullptr);

    const auto order = Library::initialization_order();
    const std::vector<std::string> expected{
        "QuarzelModel",      "GeosciencesImplicit", "CommonCutterSurface",
        "CommonCutterSolid", "ConversionModel",     "BackgroundSolid",
        "ExplicitSection",   "ExplicitBRep",        "ImplicitInsertion"};
    // position only moves forward, so each successful find proves the relative order; unrelated
    // names may sit between the expected ones.
    auto position = order.begin();
    for (const auto& name : expected) {
        // A count of exactly one catches a module initialised twice by the racing threads.
        EXPECT_EQ(std::count(order.begin(), order.end(), name), 1) << name;
        position = std::find(position, order.end(), name);
        ASSERT_NE(position, order.end()) << name << " initialised out of order";
    }
    // The implicitation module is independent and is not brought up.
    EXPECT_EQ(std::count(order.begin(), order.end(), "ImplicitImplicitation"), 0);
}

}  // namespace
}  // namespace lithra
