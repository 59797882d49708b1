/*
 * Locates a point of a walk through a tetrahedral solid by a polyhedron facet and a position code.
 * The code names a vertex or an edge of that facet, or the inside or the outside. Comparing two
 * locations needs the solid, because one edge or facet is reached from several polyhedron facets
 * with different vertex orders.
 */
#include "platform/cutter/solid_path.h"

#include <algorithm>
#include <array>

#include <absl/strings/str_cat.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace {

std::array<index_t, 2> sorted_edge(const SolidMesh<3>& solid, const SolidPath& path) {
    auto ends = solid.polyhedron_facet_edge_vertices(
        PolyhedronFacetEdge{path.polyhedron_facet, path.get_edge_index()});
    // Sorting makes the key independent of which facet and which direction name the edge, so (7,
    // 3) and (3, 7) both give {3, 7}.
    std::sort(ends.begin(), ends.end());
    return ends;
}

std::array<index_t, 3> sorted_facet(const SolidMesh<3>& solid, const SolidPath& path) {
    const auto vertices = solid.polyhedron_facet_vertices(path.polyhedron_facet);
    std::array<index_t, 3> sorted{{vertices[0], vertices[1], vertices[2]}};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

// Out-of-class definition of the constexpr static member, needed before C++17 whenever it is
// odr-used.
constexpr local_index_t SolidPath::whole_polyhedron;

SolidPath::SolidPath(const SolidMesh<3>& solid, const PolyhedronFacet& facet,
                     Position where)
    : position(where), polyhedron_facet(facet) {
    // Vertex codes are contiguous, so where minus vertex0 is the local vertex 0 to 2, and any code
    // that is not a vertex, an edge, inside or outside throws.
    if (where >= Position::vertex0 && where <= Position::vertex2) {
        vertex_id = solid.polyhedron_facet_vertex(PolyhedronFacetVertex{
            facet, static_cast<local_index_t>(static_cast<std::uint8_t>(where) -
                                              static_cast<std::uint8_t>(Position::vertex0))});
    } else if (where != Position::outside && where != Position::inside &&
               !(where >= Position::edge0 && where <= Position::edge2)) {
        throw QuarzelException("[SolidPath::SolidPath] A facet location cannot be at "
                               "position code ",
                               static_cast<int>(where), ".");
    }
}

local_index_t SolidPath::get_edge_index() const {
    if (!is_edge())
        return NO_LID;
    return static_cast<local_index_t>(static_cast<std::uint8_t>(position) -
                                      static_cast<std::uint8_t>(Position::edge0));
}

bool SolidPath::are_same_paths(const SolidMesh<3>& solid, const SolidPath& other) const {
    // A vertex location matches on vertex_id alone, whatever its facet.
    if (is_vertex() || other.is_vertex())
        return vertex_id == other.vertex_id;
    // Two locations without a tetrahedron are equal, and a location with one never equals a
    // location without one.
    if (!has_tetrahedron() || !other.has_tetrahedron())
        return !has_tetrahedron() && !other.has_tetrahedron();
    if (is_edge() || other.is_edge()) {
        return is_edge() && other.is_edge() &&
               sorted_edge(solid, *this) == sorted_edge(solid, other);
    }
    if (is_facet() || other.is_facet()) {
        return is_facet() && other.is_facet() &&
               sorted_facet(solid, *this) == sorted_facet(solid, other);
    }
    return tetrahedron() == other.tetrahedron();
}

std::string SolidPath::string() const {
    // Reads as the position name, the facet and the vertex id, separated by " | ".
    return absl::StrCat(position_name(position), " | ", polyhedron_facet.string(), " | ",
                        vertex_id);
}

}  // namespace lithra
