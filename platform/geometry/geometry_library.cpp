#include "platform/geometry/geometry_library.h"

#include "platform/basic/attribute_type_registry.h"
#include "platform/basic/basic_library.h"
#include "platform/geometry/mesh_element.h"
#include "platform/geometry/point.h"

namespace lithra {

void QuarzelGeometryLibrary::initialize() {
    Library::register_and_initialize<QuarzelGeometryLibrary>("QuarzelGeometry");
}

void QuarzelGeometryLibrary::do_initialize() {
    QuarzelBasicLibrary::initialize();
    AttributeTypeRegistry::register_type<Point<2>>("point2d");
    AttributeTypeRegistry::register_type<Point<3>>("point3d");
    AttributeTypeRegistry::register_type<PolygonVertex>("polygon_vertex");
    AttributeTypeRegistry::register_type<PolygonEdge>("polygon_edge");
    AttributeTypeRegistry::register_type<PolyhedronVertex>("polyhedron_vertex");
    AttributeTypeRegistry::register_type<PolyhedronFacet>("polyhedron_facet");
    AttributeTypeRegistry::register_type<PolyhedronFacetEdge>("polyhedron_facet_edge");
    AttributeTypeRegistry::register_type<MeshVertex>("mesh_vertex");
    AttributeTypeRegistry::register_type<MeshEdge>("mesh_edge");
    AttributeTypeRegistry::register_type<MeshPolygon>("mesh_polygon");
    AttributeTypeRegistry::register_type<ComponentMeshVertex>("component_mesh_vertex");
}

}  // namespace lithra
