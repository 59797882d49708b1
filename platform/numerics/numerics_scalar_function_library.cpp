/*
 * Registers the scalar-function numerics library under its name; its initialisation first
 * initialises the mesh library it builds on.
 */
#include "platform/numerics/numerics_scalar_function_library.h"

#include "platform/mesh/mesh_library.h"

namespace lithra {

void NumericsScalarFunctionLibrary::initialize() {
    Library::register_and_initialize<NumericsScalarFunctionLibrary>(
        "NumericsScalarFunction");
}

void NumericsScalarFunctionLibrary::do_initialize() {
    QuarzelMeshLibrary::initialize();
}

}  // namespace lithra
