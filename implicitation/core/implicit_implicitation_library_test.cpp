/*
 * Checks that concurrent and repeated calls to initialize register both singletons and initialise
 * each module exactly once, in the order do_initialize lists. Also checks that a static extension
 * string keeps the same storage across initialisation.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "implicitation/core/implicit_implicitation_library.h"
#include "implicitation/impliciters/structural_model_impliciter.h"

namespace lithra {
namespace {

TEST(ImplicitImplicitationLibrary, RegistersOnceAndInitialisesModulesInOrder) {
    std::vector<std::thread> threads;
    // Four threads race on initialize, then a fifth call runs on this thread after they have all
    // finished.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] { ImplicitImplicitationLibrary::initialize(); });
    }
    for (auto& thread : threads)
        thread.join();
    ImplicitImplicitationLibrary::initialize();

    Singleton* implicitation = nullptr;
    Singleton* common_core = nullptr;
    {
        std::lock_guard<std::mutex> guard(Singleton::lock());
        implicitation = Singleton::instance(typeid(ImplicitImplicitationLibrary));
        common_core = Singleton::instance(typeid(CommonCoreLibrary));
    }
    ASSERT_NE(dynamic_cast<ImplicitImplicitationLibrary*>(implicitation), nullptr);
    ASSERT_NE(dynamic_cast<CommonCoreLibrary*>(common_core), nullptr);

    const auto order = Library::initialization_order();
    const std::vector<std::string> expected{
        "QuarzelModel",    "GeosciencesImplicit",    "CommonCore",
        "ConversionModel", "NumericsScalarFunction", "BackgroundSurface",
        "BackgroundSolid", "ExplicitCommon",         "ImplicitImplicitation"};
    auto position = order.begin();
    for (const auto& name : expected) {
        EXPECT_EQ(std::count(order.begin(), order.end(), name), 1) << name;
        // Searching from the previous match forces each name to appear after the one listed before
        // it. The count check makes each name appear exactly once.
        position = std::find(position, order.end(), name);
        ASSERT_NE(position, order.end()) << name << " initialised out of order";
    }
}

TEST(ImplicitImplicitationLibrary, StructuralModelExtensionIsStableAcrossInitialization) {
    const auto before = StructuralModelImpliciter::native_extension_static();
    ImplicitImplicitationLibrary::initialize();
    const auto after = StructuralModelImpliciter::native_extension_static();
    EXPECT_EQ(before, "qz_istmer");
    // Comparing the data() pointers checks that the very same characters are returned, not just an
    // equal string.
    EXPECT_EQ(after.data(), before.data());
}

}  // namespace
}  // namespace lithra
