/*
 * Brings up the implicitation module. initialize registers the module's singleton once and then
 * has it initialise. do_initialize brings up the module's dependencies in a fixed order,
 * registering CommonCoreLibrary itself through the same helper.
 */
#include "implicitation/core/implicit_implicitation_library.h"

#include <mutex>

#include "platform/background/background_solid_library.h"
#include "platform/background/background_surface_library.h"
#include "platform/conversion/conversion_model_library.h"
#include "platform/explicit/explicit_common_library.h"
#include "platform/geosciences/geosciences_implicit_library.h"
#include "platform/model/model_library.h"
#include "platform/numerics/numerics_scalar_function_library.h"

namespace lithra {
namespace {

// Creates and registers the LibraryType singleton under the platform's
// singleton mutex if there is none, then initialises it outside the lock.
template <typename LibraryType>
void register_singleton_and_initialize(absl::string_view name) {
    // The lookup and creation happen under the lock so that concurrent callers share one instance.
    // dynamic_cast yields null when nothing, or a different type, is registered.
    LibraryType* library = nullptr;
    {
        std::lock_guard<std::mutex> guard(Singleton::lock());
        library = dynamic_cast<LibraryType*>(Singleton::instance(typeid(LibraryType)));
        if (library == nullptr) {
            auto created = std::make_unique<LibraryType>();
            library = created.get();
            Singleton::set_instance(typeid(LibraryType), std::move(created));
        }
    }
    // Called after the lock is released, because do_initialize calls this helper again for
    // CommonCoreLibrary. Locking the non-recursive std::mutex a second time from the same thread
    // is not allowed.
    library->call_initialize(name);
}

}  // namespace

void ImplicitImplicitationLibrary::initialize() {
    register_singleton_and_initialize<ImplicitImplicitationLibrary>(
        "ImplicitImplicitation");
}

void ImplicitImplicitationLibrary::do_initialize() {
    QuarzelModelLibrary::initialize();
    GeosciencesImplicitLibrary::initialize();
    register_singleton_and_initialize<CommonCoreLibrary>("CommonCore");
    ConversionModelLibrary::initialize();
    NumericsScalarFunctionLibrary::initialize();
    BackgroundSurfaceLibrary::initialize();
    BackgroundSolidLibrary::initialize();
    ExplicitCommonLibrary::initialize();
}

}  // namespace lithra
