// mesh_element.h: index records naming an element of a mesh or a place in an
// element (a vertex or edge of a polygon, a facet of a polyhedron, ...).
//
//   PolygonEdge edge{polygon, 2};          // edge 2 joins vertices 2 and 0 of a triangle
//   absl::flat_hash_set<PolygonEdge> seen;
//   Logger::debug("crossing ", edge.string());
//
// Local edge k of a polygon joins its local vertices k and k + 1 (mod size).
// All records are trivially copyable, hashable, ordered and printable.
#pragma once

#include <string>
#include <tuple>

#include <absl/strings/str_cat.h>

#include "platform/basic/common.h"
#include "platform/basic/uuid.h"

namespace lithra {

#define LITHRA_INDEX_RECORD_OPERATIONS(Record, ...)                                     \
    friend bool operator==(const Record& a, const Record& b) {                          \
        return a.tie() == b.tie();                                                      \
    }                                                                                   \
    friend bool operator!=(const Record& a, const Record& b) { return !(a == b); }      \
    friend bool operator<(const Record& a, const Record& b) { return a.tie() < b.tie(); } \
    template <typename H>                                                               \
    friend H AbslHashValue(H h, const Record& record) {                                 \
        return H::combine(std::move(h), __VA_ARGS__);                                   \
    }

struct PolygonVertex {
    PolygonVertex() = default;
    PolygonVertex(index_t polygon, local_index_t vertex) : polygon_id(polygon), vertex_id(vertex) {}
    index_t polygon_id{NO_ID};
    local_index_t vertex_id{NO_LID};
    auto tie() const { return std::tie(polygon_id, vertex_id); }
    std::string string() const { return absl::StrCat("(", polygon_id, ", ", vertex_id, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(PolygonVertex, record.polygon_id, record.vertex_id)
};

struct PolygonEdge {
    PolygonEdge() = default;
    PolygonEdge(index_t polygon, local_index_t edge) : polygon_id(polygon), edge_id(edge) {}
    index_t polygon_id{NO_ID};
    local_index_t edge_id{NO_LID};
    auto tie() const { return std::tie(polygon_id, edge_id); }
    std::string string() const { return absl::StrCat("(", polygon_id, ", ", edge_id, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(PolygonEdge, record.polygon_id, record.edge_id)
};

struct PolyhedronVertex {
    PolyhedronVertex() = default;
    PolyhedronVertex(index_t polyhedron, local_index_t vertex)
        : polyhedron_id(polyhedron), vertex_id(vertex) {}
    index_t polyhedron_id{NO_ID};
    local_index_t vertex_id{NO_LID};
    auto tie() const { return std::tie(polyhedron_id, vertex_id); }
    std::string string() const { return absl::StrCat("(", polyhedron_id, ", ", vertex_id, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(PolyhedronVertex, record.polyhedron_id, record.vertex_id)
};

struct PolyhedronFacet {
    PolyhedronFacet() = default;
    PolyhedronFacet(index_t polyhedron, local_index_t facet)
        : polyhedron_id(polyhedron), facet_id(facet) {}
    index_t polyhedron_id{NO_ID};
    local_index_t facet_id{NO_LID};
    auto tie() const { return std::tie(polyhedron_id, facet_id); }
    std::string string() const { return absl::StrCat("(", polyhedron_id, ", ", facet_id, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(PolyhedronFacet, record.polyhedron_id, record.facet_id)
};

// PolyhedronFacetEdge: local edge k of a facet joins the facet's local
// vertices k and k + 1 (mod the facet size).
struct PolyhedronFacetEdge {
    PolyhedronFacetEdge() = default;
    PolyhedronFacetEdge(PolyhedronFacet facet, local_index_t edge)
        : polyhedron_facet(facet), edge_id(edge) {}
    PolyhedronFacet polyhedron_facet;
    local_index_t edge_id{NO_LID};
    auto tie() const {
        return std::tie(polyhedron_facet.polyhedron_id, polyhedron_facet.facet_id, edge_id);
    }
    std::string string() const {
        return absl::StrCat("(", polyhedron_facet.string(), ", ", edge_id, ")");
    }
    LITHRA_INDEX_RECORD_OPERATIONS(PolyhedronFacetEdge, record.polyhedron_facet, record.edge_id)
};

// MeshVertex / MeshEdge / MeshPolygon: an element of the mesh whose id() is
// mesh_id (for a model component, the component's uuid).
struct MeshVertex {
    MeshVertex() = default;
    MeshVertex(const uuid& mesh, index_t vertex_index) : mesh_id(mesh), vertex(vertex_index) {}
    uuid mesh_id;
    index_t vertex{NO_ID};
    auto tie() const { return std::tie(mesh_id, vertex); }
    std::string string() const { return absl::StrCat("(", mesh_id.string(), ", ", vertex, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(MeshVertex, record.mesh_id, record.vertex)
};

struct MeshEdge {
    MeshEdge() = default;
    MeshEdge(const uuid& mesh, index_t edge_index) : mesh_id(mesh), edge(edge_index) {}
    uuid mesh_id;
    index_t edge{NO_ID};
    auto tie() const { return std::tie(mesh_id, edge); }
    std::string string() const { return absl::StrCat("(", mesh_id.string(), ", ", edge, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(MeshEdge, record.mesh_id, record.edge)
};

struct MeshPolygon {
    MeshPolygon() = default;
    MeshPolygon(const uuid& mesh, index_t polygon_index) : mesh_id(mesh), polygon(polygon_index) {}
    uuid mesh_id;
    index_t polygon{NO_ID};
    auto tie() const { return std::tie(mesh_id, polygon); }
    std::string string() const { return absl::StrCat("(", mesh_id.string(), ", ", polygon, ")"); }
    LITHRA_INDEX_RECORD_OPERATIONS(MeshPolygon, record.mesh_id, record.polygon)
};

// ComponentMeshVertex: vertex `vertex` of the mesh of model component
// `component_id`.
struct ComponentMeshVertex {
    ComponentMeshVertex() = default;
    ComponentMeshVertex(const uuid& component, index_t vertex_index)
        : component_id(component), vertex(vertex_index) {}
    uuid component_id;
    index_t vertex{NO_ID};
    auto tie() const { return std::tie(component_id, vertex); }
    std::string string() const {
        return absl::StrCat("(", component_id.string(), ", ", vertex, ")");
    }
    LITHRA_INDEX_RECORD_OPERATIONS(ComponentMeshVertex, record.component_id, record.vertex)
};

#undef LITHRA_INDEX_RECORD_OPERATIONS

}  // namespace lithra
