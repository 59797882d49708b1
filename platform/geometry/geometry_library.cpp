#include "platform/geometry/geometry_library.h"

#include "platform/basic/attribute_type_registry.h"
#include "platform/basic/basic_library.h"
#include "platform/geometry/point.h"

namespace lithra {

void QuarzelGeometryLibrary::initialize() {
    Library::register_and_initialize<QuarzelGeometryLibrary>("QuarzelGeometry");
}

void QuarzelGeometryLibrary::do_initialize() {
    QuarzelBasicLibrary::initialize();
    AttributeTypeRegistry::register_type<Point<2>>("point2d");
    AttributeTypeRegistry::register_type<Point<3>>("point3d");
}

}  // namespace lithra
