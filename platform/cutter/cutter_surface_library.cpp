/*
 * Registers this module as "CommonCutterSurface" through Library, and its do_initialize hook
 * initializes QuarzelMeshLibrary.
 */
#include "platform/cutter/cutter_surface_library.h"

#include "platform/mesh/mesh_library.h"

namespace lithra {

void CommonCutterSurfaceLibrary::initialize() {
    Library::register_and_initialize<CommonCutterSurfaceLibrary>("CommonCutterSurface");
}

void CommonCutterSurfaceLibrary::do_initialize() {
    QuarzelMeshLibrary::initialize();
}

}  // namespace lithra
