#include "insertion/model/detail/surface_part_converter.h"

#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>
#include <absl/strings/str_cat.h>

#include "insertion/model/detail/surface_part_swaps.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/cutter/solid_path.h"
#include "platform/geometry/distance.h"
#include "platform/geometry/intersection_detection.h"
#include "platform/geometry/orientation.h"
#include "platform/geometry/point_position.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace detail {
namespace {

constexpr absl::string_view stratigraphic_points_attribute_name =
    "lithra_stratigraphic_coordinates_point";

using StratigraphicPoints = ReadOnlyAttribute<Point<3>>;

// Seeding thresholds: a part point this close to a facet corner is at that
// corner (squared distance), this close to a facet edge is on that edge.
constexpr double on_corner_squared_distance = 1e-12;
constexpr double on_facet_distance = 1e-6;

// locate_point: the path of `point` in the tetrahedron, at the smallest part
// of it holding the point (vertex, edge, facet or inside), none when the
// tetrahedron's stratigraphic image does not hold it.
absl::optional<SolidPath> locate_point(const TetrahedralSolid<3>& solid,
                                       const ReadOnlyAttribute<Point<3>>& points,
                                       const Point<3>& point, index_t tetrahedron) {
    const auto vertices = solid.polyhedron_vertices(tetrahedron);
    const Position position = point_tetrahedron_position(
        point, Tetrahedron{points.value(vertices[0]), points.value(vertices[1]),
                           points.value(vertices[2]), points.value(vertices[3])});
    if (position == Position::outside)
        return absl::nullopt;
    const auto code = static_cast<std::uint8_t>(position);
    if (position == Position::inside) {
        return SolidPath{solid, PolyhedronFacet{tetrahedron, SolidPath::whole_polyhedron},
                         Position::outside};
    }
    if (position >= Position::vertex0 && position <= Position::vertex3) {
        SolidPath path{vertices[code - static_cast<std::uint8_t>(Position::vertex0)]};
        path.polyhedron_facet.polyhedron_id = tetrahedron;
        return path;
    }
    if (position >= Position::facet0 && position <= Position::facet3) {
        return SolidPath{
            solid,
            PolyhedronFacet{tetrahedron, static_cast<local_index_t>(
                                             code - static_cast<std::uint8_t>(Position::facet0))},
            Position::inside};
    }
    const auto& ends =
        Tetrahedron::edge_vertices[code - static_cast<std::uint8_t>(Position::edge01)];
    const auto edge = solid.polyhedron_facet_edge_from_vertices(
        {{vertices[ends[0]], vertices[ends[1]]}}, tetrahedron);
    return SolidPath{solid, edge->polyhedron_facet, triangle_edge_position(edge->edge_id)};
}

// SolidPathWalker: one walk from a located part vertex to a neighbour,
// through the block's tetrahedra seen in stratigraphic coordinates.
class SolidPathWalker {
public:
    SolidPathWalker(const TetrahedralSolid<3>& solid, const StratigraphicPoints& points,
                    const Point<3>& start, const Point<3>& end, const SolidPath& start_path)
        : solid_(solid),
          points_(points),
          start_(start),
          end_(end),
          start_path_(start_path),
          segment_(start, end) {}

    SolidPath walk() {
        std::vector<SolidPath> paths{start_path_};
        paths.push_back(next(start_path_, start_path_));
        // A walk crosses each tetrahedron at most once: more steps than
        // facets means it went round in circles.
        const std::size_t limit = 4 * static_cast<std::size_t>(solid_.nb_polyhedra()) + 8;
        while (!found_) {
            if (!paths.back().has_tetrahedron() || paths.size() > limit) {
                throw QuarzelException(
                    "[find_next_facet] No next location found after '",
                    paths.back().string(), "', in path between points ", start_.string(),
                    " and ", end_.string());
            }
            paths.push_back(next(paths[paths.size() - 2], paths.back()));
        }
        return paths.back();
    }

private:
    Point<3> point(index_t vertex) const { return points_.value(vertex); }

    SolidPath next(const SolidPath& previous, const SolidPath& current) {
        if (current.is_facet() || current.position == Position::outside) {
            if (auto result = find_next_facet(previous, current.polyhedron_facet))
                return *result;
            if (current.position != Position::outside) {
                if (const auto across =
                        solid_.polyhedron_adjacent_facet(current.polyhedron_facet)) {
                    if (auto result = find_next_facet(previous, *across))
                        return *result;
                }
            }
            return SolidPath{};
        }
        if (current.is_vertex())
            return around_vertex(previous, current);
        return around_edge(previous, current);
    }

    absl::optional<SolidPath> locate(index_t tetrahedron) {
        auto located = locate_point(solid_, points_, end_, tetrahedron);
        if (located)
            found_ = true;
        return located;
    }

    // crossing: the path entering the next tetrahedron through facet g when
    // the walk's segment crosses g strictly between its ends.
    absl::optional<SolidPath> crossing(const SolidPath& previous, const PolyhedronFacet& g) {
        const auto vertices = solid_.polyhedron_facet_vertices(g);
        const auto contact = segment_triangle_intersection_detection(
            segment_,
            Triangle<3>{point(vertices[0]), point(vertices[1]), point(vertices[2])});
        if (contact.first != Position::inside)
            return absl::nullopt;
        // Only a way out of g's tetrahedron counts: the end beyond g. A start
        // point rounded to doubles may lie a hair outside the tetrahedron it
        // was located in, and the segment then "enters" it through a facet.
        const Point<3> apex =
            point(solid_.polyhedron_vertex({g.polyhedron_id, g.facet_id}));
        const Side apex_side =
            orientation_3d(point(vertices[0]), point(vertices[1]), point(vertices[2]), apex);
        const Side end_side =
            orientation_3d(point(vertices[0]), point(vertices[1]), point(vertices[2]), end_);
        if (end_side == apex_side)
            return absl::nullopt;
        SolidPath path{solid_, g, contact.second};
        if (previous.are_same_paths(solid_, path))
            return absl::nullopt;
        const auto across = solid_.polyhedron_adjacent_facet(g);
        if (!across) {
            // Background vertices are rounded to doubles: a part vertex on a
            // block surface may lie a hair beyond the block. Within the
            // distance under which a point counts as on a facet edge when
            // seeding, the walk ends on the border facet.
            const double distance = std::get<0>(point_triangle_distance(
                end_, Triangle<3>{point(vertices[0]), point(vertices[1]),
                                  point(vertices[2])}));
            if (distance < on_facet_distance) {
                found_ = true;
                return SolidPath{solid_, g, Position::inside};
            }
            throw QuarzelException("[find_next_facet] Solid path found: '", path.string(),
                                   "', but facet has no adjacent facet, in path between "
                                   "points ",
                                   start_.string(), " and ", end_.string());
        }
        // The same place seen from the next tetrahedron: a vertex or edge
        // position is renumbered in the facet across.
        const auto across_vertices = solid_.polyhedron_facet_vertices(*across);
        const auto local_of = [&](index_t vertex) {
            for (local_index_t k = 0; k < 3; ++k) {
                if (across_vertices[k] == vertex)
                    return k;
            }
            return NO_LID;
        };
        if (path.is_vertex()) {
            path.position = vertex_position(local_of(path.vertex_id));
        } else if (path.is_edge()) {
            const auto ends = solid_.polyhedron_facet_edge_vertices(
                PolyhedronFacetEdge{g, path.get_edge_index()});
            const local_index_t a = local_of(ends[0]);
            const local_index_t b = local_of(ends[1]);
            path.position = triangle_edge_position((b + 1) % 3 == a ? b : a);
        }
        path.polyhedron_facet = *across;
        return path;
    }

    absl::optional<SolidPath> find_next_facet(const SolidPath& previous,
                                              const PolyhedronFacet& facet) {
        if (auto located = locate(facet.polyhedron_id))
            return located;
        for (local_index_t k = 0; k < 4; ++k) {
            if (k == facet.facet_id)
                continue;
            if (auto result = crossing(previous, PolyhedronFacet{facet.polyhedron_id, k}))
                return result;
        }
        return absl::nullopt;
    }

    SolidPath around_vertex(const SolidPath& previous, const SolidPath& current) {
        for (const auto& around : solid_.polyhedra_around_vertex(current.vertex_id)) {
            if (auto located = locate(around.polyhedron_id))
                return *located;
            if (auto result = crossing(previous, PolyhedronFacet{around.polyhedron_id,
                                                                 around.vertex_id}))
                return *result;
        }
        return SolidPath{};
    }

    SolidPath around_edge(const SolidPath& previous, const SolidPath& current) {
        const auto ends = solid_.polyhedron_facet_edge_vertices(
            PolyhedronFacetEdge{current.polyhedron_facet, current.get_edge_index()});
        for (const index_t t : solid_.polyhedra_around_edge(ends, current.tetrahedron())) {
            if (auto located = locate(t))
                return *located;
            const auto vertices = solid_.polyhedron_vertices(t);
            for (local_index_t k = 0; k < 4; ++k) {
                if (vertices[k] != ends[0] && vertices[k] != ends[1])
                    continue;
                if (auto result = crossing(previous, PolyhedronFacet{t, k}))
                    return *result;
            }
        }
        return SolidPath{};
    }

    const TetrahedralSolid<3>& solid_;
    const StratigraphicPoints& points_;
    Point<3> start_;
    Point<3> end_;
    SolidPath start_path_;
    Segment<3> segment_;
    bool found_{false};
};

Position facet_position_of(const Point<3>& p, const std::array<Point<3>, 3>& corners) {
    for (local_index_t k = 0; k < 3; ++k) {
        if (Vector<3>{corners[k], p}.length2() <= on_corner_squared_distance)
            return vertex_position(k);
    }
    for (local_index_t k = 0; k < 3; ++k) {
        const auto distance =
            std::get<0>(point_segment_distance(p, Segment<3>{corners[k], corners[(k + 1) % 3]}));
        if (distance < on_facet_distance)
            return triangle_edge_position(k);
    }
    return Position::inside;
}

// split_pinched_vertices gives each fan of triangles around a vertex its own
// vertex. A part cut along a surface that ends inside it (a fault with a
// tip) is one part whose two lips share their vertices: each lip must be
// located on its own side of the fault, and the walks only follow a fan.
void split_pinched_vertices(TriangulatedSurface<3>& mesh) {
    const index_t nb_vertices = mesh.nb_vertices();
    std::vector<absl::InlinedVector<PolygonVertex, 8>> incident(nb_vertices);
    for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
        for (local_index_t k = 0; k < 3; ++k)
            incident[mesh.polygon_vertex({t, k})].push_back(PolygonVertex{t, k});
    }
    std::unique_ptr<TriangulatedSurfaceBuilder<3>> builder;
    for (index_t v = 0; v < nb_vertices; ++v) {
        if (incident[v].size() < 2)
            continue;
        absl::flat_hash_set<index_t> remaining;
        for (const auto& pv : incident[v])
            remaining.insert(pv.polygon_id);
        for (const auto& pv : mesh.polygons_around_vertex(v))
            remaining.erase(pv.polygon_id);
        while (!remaining.empty()) {
            // The fan of one remaining triangle, through the edges at v.
            std::vector<PolygonVertex> fan;
            std::vector<index_t> stack{*remaining.begin()};
            remaining.erase(stack.back());
            while (!stack.empty()) {
                const index_t t = stack.back();
                stack.pop_back();
                local_index_t k = 0;
                while (mesh.polygon_vertex({t, k}) != v)
                    ++k;
                fan.push_back(PolygonVertex{t, k});
                for (const PolygonEdge edge :
                     {PolygonEdge{t, k}, mesh.previous_polygon_edge(PolygonEdge{t, k})}) {
                    const auto across = mesh.polygon_adjacent(edge);
                    if (across && remaining.erase(*across) > 0)
                        stack.push_back(*across);
                }
            }
            if (!builder)
                builder = TriangulatedSurfaceBuilder<3>::create(mesh);
            std::vector<std::pair<PolygonEdge, index_t>> links;
            for (const auto& pv : fan) {
                const PolygonEdge next{pv.polygon_id, pv.vertex_id};
                for (const PolygonEdge edge : {next, mesh.previous_polygon_edge(next)}) {
                    if (const auto across = mesh.polygon_adjacent(edge))
                        links.emplace_back(edge, *across);
                }
            }
            const index_t copy = builder->create_point(mesh.point(v));
            for (const auto& pv : fan)
                builder->set_polygon_vertex(pv, copy);
            for (const auto& link : links)
                builder->set_polygon_adjacent(link.first, link.second);
        }
    }
}

// finalize keeps each vertex's stratigraphic point in the part's
// attributes and moves the vertex to its xyz image.
void finalize(const ModelInserterState& state, const Block<3>& block,
              absl::Span<const SolidPath> vertex_paths, TriangulatedSurface<3>& mesh) {
    auto builder = TriangulatedSurfaceBuilder<3>::create(mesh);
    auto implicit =
        mesh.vertex_attribute_manager().find_or_create_attribute<VariableAttribute, double>(
            ImplicitStructuralModel::implicit_attribute_name, 0.0, {true, false});
    auto location =
        mesh.vertex_attribute_manager().find_or_create_attribute<VariableAttribute, Point<2>>(
            StratigraphicModel::stratigraphic_location_attribute_name, Point<2>{},
            {true, false});
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        const StratigraphicPoint stratigraphic{mesh.point(v)};
        location->set_value(v, stratigraphic.location);
        implicit->set_value(v, stratigraphic.stratigraphic_coordinate);
        builder->set_point(v, state.model.geometric_coordinates(
                                  block, stratigraphic, vertex_paths[v].tetrahedron()));
    }
}

}  // namespace

void convert_surface_part_to_xyz(const ModelInserterState& state, const Block<3>& block,
                                 SurfacePart& part) {
    const auto& solid = dynamic_cast<const TetrahedralSolid<3>&>(block.mesh());
    auto& mesh = *part.mesh;
    split_pinched_vertices(mesh);

    // Stratigraphic points of the block mesh, read by every walk.
    auto& solid_attributes = solid.vertex_attribute_manager();
    {
        auto points = solid_attributes.find_or_create_attribute<VariableAttribute, Point<3>>(
            stratigraphic_points_attribute_name, Point<3>{}, {true, false});
        for (index_t v = 0; v < solid.nb_vertices(); ++v) {
            points->set_value(
                v, state.model.stratigraphic_coordinates(block, v).stratigraphic_coordinates());
        }
    }
    const auto points = solid_attributes.find_attribute<Point<3>>(
        stratigraphic_points_attribute_name);

    absl::InlinedVector<SolidPath, 16> vertex_paths(mesh.nb_vertices());
    std::vector<index_t> queue;
    bool seeded = false;
    for (const auto& entry : part.interior_intersections) {
        const StratigraphicSurfaceSide* record = nullptr;
        for (const auto& candidate : state.stratigraphic_surfaces) {
            if (candidate.mesh->id() == entry.first) {
                record = &candidate;
                break;
            }
        }
        if (record == nullptr) {
            throw QuarzelException(
                "[convert_surface_part_to_xyz] Surface part has an intersecting surface not "
                "in the implicit model stratigraphic surfaces list.");
        }
        // A part lying in several blocks counts the boundaries of all of
        // them as towards its interior; only this block's carry facets of
        // this block's mesh.
        if (*record->block_id != block.id())
            continue;
        const auto facets =
            record->mesh->polygon_attribute_manager().find_attribute<PolyhedronFacet>(
                StratigraphicModel::stratigraphic_surface_polyhedron_facet_attribute_name);
        for (const auto& intersection : entry.second) {
            seeded = true;
            const PolyhedronFacet facet = facets->value(intersection.surface_polygon);
            if (facet.polyhedron_id == NO_ID)
                throw QuarzelException("Should have been able to find a containing facet");
            const auto facet_vertices = solid.polyhedron_facet_vertices(facet);
            const std::array<Point<3>, 3> corners{{points->value(facet_vertices[0]),
                                                   points->value(facet_vertices[1]),
                                                   points->value(facet_vertices[2])}};
            for (local_index_t k = 0; k < 2; ++k) {
                const index_t h = mesh.polygon_edge_vertex(intersection.part_edge, k);
                if (vertex_paths[h].has_tetrahedron())
                    continue;
                vertex_paths[h] =
                    SolidPath{solid, facet, facet_position_of(mesh.point(h), corners)};
                queue.push_back(h);
            }
        }
    }
    if (!seeded && mesh.nb_vertices() > 0) {
        const auto tetrahedron = state.model.stratigraphic_containing_polyhedron(
            block, StratigraphicPoint{mesh.point(0)});
        if (!tetrahedron) {
            throw QuarzelException(
                "[convert_surface_part_to_xyz] Couldn't initialize propagation to find xyz "
                "coordinates of surface points.");
        }
        // At the part of the tetrahedron holding it: a first vertex on a
        // facet, edge or vertex must be walked from there, since the walks
        // only count crossings strictly between their ends.
        vertex_paths[0] = *locate_point(solid, *points, mesh.point(0), *tetrahedron);
        queue.push_back(0);
    }

    for (std::size_t front = 0; front < queue.size(); ++front) {
        const index_t b = queue[front];
        for (const auto& around : mesh.polygons_around_vertex(b)) {
            for (const index_t e : mesh.polygon_vertices(around.polygon_id)) {
                if (e == b || vertex_paths[e].has_tetrahedron())
                    continue;
                SolidPathWalker walker{solid, *points, mesh.point(b), mesh.point(e),
                                       vertex_paths[b]};
                vertex_paths[e] = walker.walk();
                if (!vertex_paths[e].has_tetrahedron())
                    throw QuarzelException("Should not have a SolidPath with no tetrahedron_id");
                queue.push_back(e);
            }
        }
    }
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        if (!vertex_paths[v].has_tetrahedron()) {
            throw QuarzelException("[convert_surface_part_to_xyz] Vertex ", v,
                                   " of the surface part is linked to no located vertex: "
                                   "its xyz coordinates cannot be found.");
        }
    }

    // Better-shaped triangles wherever that leaves the converted surface
    // as it is (see surface_part_swaps.h).
    swap_diagonals_within_cells(
        part.mesh, [&](index_t vertex) { return vertex_paths[vertex].tetrahedron(); },
        [&](index_t tetrahedron, const Point<3>& point) {
            const auto vertices = solid.polyhedron_vertices(tetrahedron);
            return point_tetrahedron_position(
                       point, Tetrahedron{points->value(vertices[0]),
                                          points->value(vertices[1]),
                                          points->value(vertices[2]),
                                          points->value(vertices[3])}) != Position::outside;
        });
    finalize(state, block, vertex_paths, *part.mesh);
    solid_attributes.delete_attribute(stratigraphic_points_attribute_name);
}

}  // namespace detail
}  // namespace lithra
