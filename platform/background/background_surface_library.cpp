/*
 * Registers the BackgroundSurface library, whose initialisation first initialises the mesh library
 * it builds on.
 */
#include "platform/background/background_surface_library.h"

#include "platform/mesh/mesh_library.h"

namespace lithra {

void BackgroundSurfaceLibrary::initialize() {
    Library::register_and_initialize<BackgroundSurfaceLibrary>("BackgroundSurface");
}

void BackgroundSurfaceLibrary::do_initialize() {
    QuarzelMeshLibrary::initialize();
}

}  // namespace lithra
