/*
 * Registers this library under the name GeosciencesImplicit; its own initialisation step
 * initialises the model library it depends on.
 */
#include "platform/geosciences/geosciences_implicit_library.h"

#include "platform/model/model_library.h"

namespace lithra {

void GeosciencesImplicitLibrary::initialize() {
    Library::register_and_initialize<GeosciencesImplicitLibrary>("GeosciencesImplicit");
}

void GeosciencesImplicitLibrary::do_initialize() {
    QuarzelModelLibrary::initialize();
}

}  // namespace lithra
