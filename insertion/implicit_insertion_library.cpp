/*
 * Looks up or creates the process-wide ImplicitInsertionLibrary singleton, then has it bring up
 * the modules the inserters need. The lookup and creation happen under the platform singleton
 * lock, and call_initialize runs afterwards without it. The platform drives do_initialize, which
 * runs the module initialisers in a fixed sequence.
 */
#include "insertion/implicit_insertion_library.h"

#include <memory>
#include <mutex>

#include "platform/background/background_solid_library.h"
#include "platform/conversion/conversion_model_library.h"
#include "platform/cutter/cutter_solid_library.h"
#include "platform/cutter/cutter_surface_library.h"
#include "platform/explicit/explicit_brep_library.h"
#include "platform/explicit/explicit_section_library.h"
#include "platform/geosciences/geosciences_implicit_library.h"
#include "platform/model/model_library.h"

namespace lithra {

void ImplicitInsertionLibrary::initialize() {
    ImplicitInsertionLibrary* library = nullptr;
    {
        std::lock_guard<std::mutex> guard(Singleton::lock());
        // The cast is null when no instance is registered yet, so only the first caller to take
        // the lock creates one.
        library = dynamic_cast<ImplicitInsertionLibrary*>(
            Singleton::instance(typeid(ImplicitInsertionLibrary)));
        if (library == nullptr) {
            auto created = std::make_unique<ImplicitInsertionLibrary>();
            // The raw pointer is taken before the move, since created is empty afterwards.
            library = created.get();
            Singleton::set_instance(typeid(ImplicitInsertionLibrary), std::move(created));
        }
    }
    // Outside the lock: the module initialisers register their own singletons.
    library->call_initialize("ImplicitInsertion");
}

void ImplicitInsertionLibrary::do_initialize() {
    // This sequence is the one the test expects to find in Library::initialization_order().
    QuarzelModelLibrary::initialize();
    GeosciencesImplicitLibrary::initialize();
    CommonCutterSurfaceLibrary::initialize();
    CommonCutterSolidLibrary::initialize();
    ConversionModelLibrary::initialize();
    BackgroundSolidLibrary::initialize();
    ExplicitSectionLibrary::initialize();
    ExplicitBRepLibrary::initialize();
}

}  // namespace lithra
