#include "platform/basic/basic_library.h"

#include "platform/basic/attribute_type_registry.h"

namespace lithra {

void QuarzelBasicLibrary::initialize() {
    Library::register_and_initialize<QuarzelBasicLibrary>("QuarzelBasic");
}

void QuarzelBasicLibrary::do_initialize() {
    // Touching the registry registers the basic attribute value types.
    AttributeTypeRegistry::value_size("float64");
}

}  // namespace lithra
