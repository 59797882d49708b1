/*
 * Registers the ExplicitSection module; initialising it brings up the shared explicit tools module
 * and then the background surface module.
 */
#include "platform/explicit/explicit_section_library.h"

#include "platform/background/background_surface_library.h"
#include "platform/explicit/explicit_common_library.h"

namespace lithra {

void ExplicitSectionLibrary::initialize() {
    Library::register_and_initialize<ExplicitSectionLibrary>("ExplicitSection");
}

void ExplicitSectionLibrary::do_initialize() {
    ExplicitCommonLibrary::initialize();
    BackgroundSurfaceLibrary::initialize();
}

}  // namespace lithra
