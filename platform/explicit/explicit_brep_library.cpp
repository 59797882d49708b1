/*
 * Registers this module as ExplicitBRep; its initialisation first initialises the shared explicit
 * tools module.
 */
#include "platform/explicit/explicit_brep_library.h"

#include "platform/explicit/explicit_common_library.h"

namespace lithra {

void ExplicitBRepLibrary::initialize() {
    Library::register_and_initialize<ExplicitBRepLibrary>("ExplicitBRep");
}

void ExplicitBRepLibrary::do_initialize() {
    ExplicitCommonLibrary::initialize();
}

}  // namespace lithra
