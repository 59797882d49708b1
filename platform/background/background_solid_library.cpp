/*
 * Registers this library under the name "BackgroundSolid"; its initialization hook initializes
 * QuarzelMeshLibrary.
 */
#include "platform/background/background_solid_library.h"

#include "platform/mesh/mesh_library.h"

namespace lithra {

void BackgroundSolidLibrary::initialize() {
    Library::register_and_initialize<BackgroundSolidLibrary>("BackgroundSolid");
}

void BackgroundSolidLibrary::do_initialize() {
    QuarzelMeshLibrary::initialize();
}

}  // namespace lithra
