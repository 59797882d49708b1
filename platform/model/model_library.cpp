/*
 * Registers the model module under its name; its own initialisation first initialises the mesh
 * module it builds on.
 */
#include "platform/model/model_library.h"

#include "platform/mesh/mesh_library.h"

namespace lithra {

void QuarzelModelLibrary::initialize() {
    Library::register_and_initialize<QuarzelModelLibrary>("QuarzelModel");
}

void QuarzelModelLibrary::do_initialize() {
    QuarzelMeshLibrary::initialize();
}

}  // namespace lithra
