/*
 * Registers the ExplicitCommon module, whose initialisation brings up the background solid and
 * model modules it builds on.
 */
#include "platform/explicit/explicit_common_library.h"

#include "platform/background/background_solid_library.h"
#include "platform/model/model_library.h"

namespace lithra {

void ExplicitCommonLibrary::initialize() {
    Library::register_and_initialize<ExplicitCommonLibrary>("ExplicitCommon");
}

void ExplicitCommonLibrary::do_initialize() {
    BackgroundSolidLibrary::initialize();
    QuarzelModelLibrary::initialize();
}

}  // namespace lithra
