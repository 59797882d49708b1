/*
 * Registers this module as "ConversionModel" through Library, and its do_initialize hook
 * initializes QuarzelModelLibrary.
 */
#include "platform/conversion/conversion_model_library.h"

#include "platform/model/model_library.h"

namespace lithra {

void ConversionModelLibrary::initialize() {
    Library::register_and_initialize<ConversionModelLibrary>("ConversionModel");
}

void ConversionModelLibrary::do_initialize() {
    QuarzelModelLibrary::initialize();
}

}  // namespace lithra
