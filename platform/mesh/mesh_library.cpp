/*
 * initialize registers this library under "QuarzelMesh"; do_initialize initialises the geometry
 * library.
 */
#include "platform/mesh/mesh_library.h"

#include "platform/geometry/geometry_library.h"

namespace lithra {

void QuarzelMeshLibrary::initialize() {
    Library::register_and_initialize<QuarzelMeshLibrary>("QuarzelMesh");
}

void QuarzelMeshLibrary::do_initialize() {
    QuarzelGeometryLibrary::initialize();
}

}  // namespace lithra
