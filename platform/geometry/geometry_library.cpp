/*
 * Registers the geometry module with the library system. When that library is initialised, it
 * registers its point and index-record types as attribute types under string names. initialize
 * hands the type and its name to Library::register_and_initialize, and do_initialize does the
 * registration. For each index record, do_initialize lists the offset and size of every field, so
 * that the bytes between fields are not treated as data.
 */
#include "platform/geometry/geometry_library.h"

#include <cstddef>

#include "platform/basic/attribute_type_registry.h"
#include "platform/basic/basic_library.h"
#include "platform/geometry/mesh_element.h"
#include "platform/geometry/point.h"

namespace lithra {

// The name passed here identifies this library to Library::register_and_initialize.
void QuarzelGeometryLibrary::initialize() {
    Library::register_and_initialize<QuarzelGeometryLibrary>("QuarzelGeometry");
}

void QuarzelGeometryLibrary::do_initialize() {
    // The basic library is initialised first, before any type of this module is registered.
    QuarzelBasicLibrary::initialize();
    // Points are registered with a name only, without a field list.
    AttributeTypeRegistry::register_type<Point<2>>("point2d");
    AttributeTypeRegistry::register_type<Point<3>>("point3d");
    // Index records have padding after their small local index, and the
    // uuid records after their index: their fields are listed so that files
    // write the padding as zeros.
    using Field = AttributeTypeRegistry::AttributeField;
    // Each Field is an offset and a size. The index_t id comes first, then the smaller
    // local_index_t, and whatever follows it up to sizeof(PolygonVertex) is left out of the list.
    AttributeTypeRegistry::register_type<PolygonVertex>(
        "polygon_vertex", {Field{offsetof(PolygonVertex, polygon_id), sizeof(index_t)},
                           Field{offsetof(PolygonVertex, vertex_id), sizeof(local_index_t)}});
    AttributeTypeRegistry::register_type<PolygonEdge>(
        "polygon_edge", {Field{offsetof(PolygonEdge, polygon_id), sizeof(index_t)},
                         Field{offsetof(PolygonEdge, edge_id), sizeof(local_index_t)}});
    AttributeTypeRegistry::register_type<PolyhedronVertex>(
        "polyhedron_vertex",
        {Field{offsetof(PolyhedronVertex, polyhedron_id), sizeof(index_t)},
         Field{offsetof(PolyhedronVertex, vertex_id), sizeof(local_index_t)}});
    AttributeTypeRegistry::register_type<PolyhedronFacet>(
        "polyhedron_facet",
        {Field{offsetof(PolyhedronFacet, polyhedron_id), sizeof(index_t)},
         Field{offsetof(PolyhedronFacet, facet_id), sizeof(local_index_t)}});
    // PolyhedronFacetEdge holds a whole PolyhedronFacet. Its inner fields are therefore located by
    // adding the offset of that nested member to their offsets inside PolyhedronFacet.
    constexpr std::size_t facet = offsetof(PolyhedronFacetEdge, polyhedron_facet);
    AttributeTypeRegistry::register_type<PolyhedronFacetEdge>(
        "polyhedron_facet_edge",
        {Field{facet + offsetof(PolyhedronFacet, polyhedron_id), sizeof(index_t)},
         Field{facet + offsetof(PolyhedronFacet, facet_id), sizeof(local_index_t)},
         Field{offsetof(PolyhedronFacetEdge, edge_id), sizeof(local_index_t)}});
    // The uuid-keyed records list the full uuid and then the index_t. The space after the index is
    // not listed.
    AttributeTypeRegistry::register_type<MeshVertex>(
        "mesh_vertex", {Field{offsetof(MeshVertex, mesh_id), sizeof(uuid)},
                        Field{offsetof(MeshVertex, vertex), sizeof(index_t)}});
    AttributeTypeRegistry::register_type<MeshEdge>(
        "mesh_edge", {Field{offsetof(MeshEdge, mesh_id), sizeof(uuid)},
                      Field{offsetof(MeshEdge, edge), sizeof(index_t)}});
    AttributeTypeRegistry::register_type<MeshPolygon>(
        "mesh_polygon", {Field{offsetof(MeshPolygon, mesh_id), sizeof(uuid)},
                         Field{offsetof(MeshPolygon, polygon), sizeof(index_t)}});
    AttributeTypeRegistry::register_type<ComponentMeshVertex>(
        "component_mesh_vertex",
        {Field{offsetof(ComponentMeshVertex, component_id), sizeof(uuid)},
         Field{offsetof(ComponentMeshVertex, vertex), sizeof(index_t)}});
}

}  // namespace lithra
