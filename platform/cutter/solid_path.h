// solid_path.h: SolidPath, a location in a tetrahedral solid met by a walk
// through its tetrahedra: strictly inside a tetrahedron, inside one of its
// facets, on a facet edge or at a vertex.
//
//   SolidPath in_tetrahedron{solid, PolyhedronFacet{t, SolidPath::whole_polyhedron},
//                            Position::outside};
//   SolidPath on_facet{solid, PolyhedronFacet{t, 2}, Position::edge1};
//   if (on_facet.is_edge()) on_facet.get_edge_index();   // 1
//   on_facet.string();                                    // "edge1 | (t, 2) | 4294967295"
//
// Members, read and written directly by the walks:
// - position: where the location is, relative to polyhedron_facet:
//   Position::outside strictly inside the tetrahedron (the facet index is
//   then whole_polyhedron), Position::inside inside the facet, vertex0 to
//   vertex2 at that vertex of the facet (in polyhedron_facet_vertices order),
//   edge0 to edge2 on that edge of the facet (edge k joins facet vertices k
//   and k + 1 mod 3);
// - polyhedron_facet: its polyhedron is the path's tetrahedron, NO_ID in an
//   empty path;
// - vertex_id: the solid vertex of a vertex location, NO_ID otherwise.
// A default path is empty: no tetrahedron, position outside.
#pragma once

#include <string>

#include "platform/geometry/mesh_element.h"
#include "platform/geometry/position.h"
#include "platform/mesh/solid_mesh.h"

namespace lithra {

class SolidPath {
public:
    // whole_polyhedron: the facet index naming the tetrahedron itself.
    static constexpr local_index_t whole_polyhedron = 255;

    SolidPath() = default;
    // At a solid vertex; the caller sets polyhedron_facet's polyhedron to a
    // tetrahedron of the vertex.
    explicit SolidPath(index_t vertex) : position(Position::vertex0), vertex_id(vertex) {}
    // At `position` of the polyhedron facet (see the banner); a vertex
    // position also records the solid vertex. Throws QuarzelException for a
    // position a facet location cannot have (vertex3, the tetrahedron edge
    // and facet codes, parallel).
    SolidPath(const SolidMesh<3>& solid, const PolyhedronFacet& facet, Position position);

    bool has_tetrahedron() const { return polyhedron_facet.polyhedron_id != NO_ID; }
    index_t tetrahedron() const { return polyhedron_facet.polyhedron_id; }
    // is_facet: inside a facet. is_vertex: at a vertex. is_edge: on an edge.
    bool is_facet() const { return position == Position::inside; }
    bool is_vertex() const { return vertex_id != NO_ID; }
    bool is_edge() const {
        return !is_vertex() && position >= Position::edge0 && position <= Position::edge2;
    }
    // get_edge_index: k for a path on edge k of its facet, NO_LID otherwise.
    local_index_t get_edge_index() const;

    // are_same_paths: the two paths name the same place of the solid (the
    // same vertex, the same edge or facet whichever tetrahedron they are
    // seen from, or the inside of the same tetrahedron).
    bool are_same_paths(const SolidMesh<3>& solid, const SolidPath& other) const;

    // string: position name, " | ", polyhedron facet, " | ", vertex index.
    std::string string() const;

    Position position{Position::outside};
    PolyhedronFacet polyhedron_facet;
    index_t vertex_id{NO_ID};
};

}  // namespace lithra
