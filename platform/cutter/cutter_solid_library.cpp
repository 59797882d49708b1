/*
 * Registers this module as "CommonCutterSolid" through Library, and its do_initialize hook
 * initializes QuarzelMeshLibrary.
 */
#include "platform/cutter/cutter_solid_library.h"

#include "platform/mesh/mesh_library.h"

namespace lithra {

void CommonCutterSolidLibrary::initialize() {
    Library::register_and_initialize<CommonCutterSolidLibrary>("CommonCutterSolid");
}

void CommonCutterSolidLibrary::do_initialize() {
    QuarzelMeshLibrary::initialize();
}

}  // namespace lithra
