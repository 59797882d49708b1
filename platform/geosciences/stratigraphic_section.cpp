/*
 * Gives the surfaces of a 2D cross-section a stratigraphic image stored as a Point<2> vertex
 * attribute. Each query method first resolves its arguments to the section's own surface and line
 * by id. It then reads the attribute and throws QuarzelException when the attribute is missing or
 * a needed polygon is absent or not a triangle. The queries return a vertex's coordinates, build a
 * line's image as one curve per side, find the first polygon whose image holds a stratigraphic
 * point, and map such a point back to geometry within a given triangle.
 */
#include "platform/geosciences/stratigraphic_section.h"

#include <array>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/point_position.h"
#include "platform/geometry/vector.h"
#include "platform/mesh/edged_curve_builder.h"

namespace lithra {
namespace {

using Coordinates = ReadOnlyAttribute<Point<2>>;

// The function throws instead of returning an empty pointer, so callers can dereference the
// result.
std::shared_ptr<const Coordinates> stratigraphic_attribute(const Surface<2>& surface,
                                                           absl::string_view operation) {
    const auto& attributes = surface.mesh().vertex_attribute_manager();
    if (!attributes.attribute_exists(
            StratigraphicSection::stratigraphic_coordinates_attribute_name)) {
        throw QuarzelException("[StratigraphicSection::", operation,
                               "] The mesh of surface ", surface.id().string(),
                               " has no stratigraphic coordinates.");
    }
    return attributes.find_attribute<Point<2>>(
        StratigraphicSection::stratigraphic_coordinates_attribute_name);
}

void check_triangle(const Surface<2>& surface, index_t polygon,
                    absl::string_view operation) {
    const auto& mesh = surface.mesh();
    if (polygon >= mesh.nb_polygons()) {
        throw QuarzelException("[StratigraphicSection::", operation, "] Polygon ",
                               polygon, " does not exist in the mesh of surface ",
                               surface.id().string(), ".");
    }
    // Only triangles are accepted, because positions and barycentric weights are computed on three
    // vertices.
    if (mesh.nb_polygon_vertices(polygon) != 3) {
        throw QuarzelException("[StratigraphicSection::", operation, "] Polygon ",
                               polygon, " of surface ", surface.id().string(),
                               " is not a triangle.");
    }
}

Triangle<2> stratigraphic_triangle(const SurfaceMesh<2>& mesh,
                                   const Coordinates& coordinates, index_t polygon) {
    const auto vertices = mesh.polygon_vertices(polygon);
    // Triangle vertices follow the polygon's vertex order, so vertex k of the image matches
    // polygon vertex k.
    return Triangle<2>{coordinates.value(vertices[0]), coordinates.value(vertices[1]),
                       coordinates.value(vertices[2])};
}

// Returns twice the signed area of the triangle (origin, a, b), which is positive when it turns
// counterclockwise. Example: origin (0, 0), a (1, 0), b (0, 1) gives 1 * 1 - 0 * 0 = 1.
double cross(const Point<2>& origin, const Point<2>& a, const Point<2>& b) {
    return (a.value(0) - origin.value(0)) * (b.value(1) - origin.value(1)) -
           (a.value(1) - origin.value(1)) * (b.value(0) - origin.value(0));
}

// One side of a line in a surface mesh: the polygon edges along it, each
// with the mesh vertices of its ends in the polygon edge's direction.
struct LineSide {
    std::vector<PolygonEdge> polygon_edges;
};

// Curve vertices are numbered from 0 in first-seen order, and curve edges follow
// side.polygon_edges in order.
std::unique_ptr<EdgedCurve<2>> side_curve(const SurfaceMesh<2>& mesh,
                                          const Coordinates& coordinates,
                                          const LineSide& side) {
    auto curve = EdgedCurve<2>::create();
    auto builder = EdgedCurveBuilder<2>::create(*curve);
    absl::flat_hash_map<index_t, index_t> curve_vertex;
    const auto vertex_of = [&](index_t mesh_vertex) {
        // emplace returns the existing entry on a repeat, so ends shared by consecutive edges
        // become a single curve vertex. A point is created only on first insertion.
        auto inserted = curve_vertex.emplace(mesh_vertex, NO_ID);
        if (inserted.second)
            inserted.first->second =
                builder->create_point(coordinates.value(mesh_vertex));
        return inserted.first->second;
    };
    std::vector<index_t> edges;
    for (const auto& polygon_edge : side.polygon_edges) {
        const auto ends = mesh.polygon_edge_vertices(polygon_edge);
        const index_t v0 = vertex_of(ends[0]);
        const index_t v1 = vertex_of(ends[1]);
        edges.push_back(builder->create_edge(v0, v1));
    }
    auto attribute =
        curve->edge_attribute_manager()
            .find_or_create_attribute<VariableAttribute, PolygonEdge>(
                StratigraphicSection::stratigraphic_line_polygon_edge_attribute_name,
                PolygonEdge{}, {false, false});
    for (std::size_t i = 0; i < edges.size(); ++i)
        attribute->set_value(edges[i], side.polygon_edges[i]);
    return curve;
}

}  // namespace

constexpr absl::string_view
    StratigraphicSection::stratigraphic_coordinates_attribute_name;
constexpr absl::string_view
    StratigraphicSection::stratigraphic_line_polygon_edge_attribute_name;

StratigraphicSection::StratigraphicSection(ImplicitCrossSection&& model)
    : ImplicitCrossSection(std::move(model)) {}
StratigraphicSection::~StratigraphicSection() = default;
StratigraphicSection::StratigraphicSection(StratigraphicSection&& other) noexcept =
    default;
StratigraphicSection& StratigraphicSection::operator=(
    StratigraphicSection&& other) noexcept = default;

StratigraphicSection StratigraphicSection::clone() const {
    // The coordinates are mesh attributes: the implicit model's deep copy
    // carries them.
    return StratigraphicSection{ImplicitCrossSection::clone()};
}

Point<2> StratigraphicSection::stratigraphic_coordinates(const Surface<2>& surface,
                                                         index_t vertex) const {
    // Only the id of the `surface` argument is used, so it may come from a copy of this section.
    const auto& own = this->surface(surface.id());
    const auto coordinates = stratigraphic_attribute(own, "stratigraphic_coordinates");
    // The attribute is checked before the vertex, so a surface without coordinates throws about
    // the attribute even for a bad vertex.
    if (vertex >= own.mesh().nb_vertices()) {
        throw QuarzelException(
            "[StratigraphicSection::stratigraphic_coordinates] Vertex ", vertex,
            " does not exist in the mesh of surface ", surface.id().string(), ".");
    }
    return coordinates->value(vertex);
}

std::vector<std::unique_ptr<EdgedCurve<2>>> StratigraphicSection::stratigraphic_line(
    const Surface<2>& surface, const Line<2>& line) const {
    const auto& own_surface = this->surface(surface.id());
    const auto& own_line = this->line(line.id());
    const bool boundary = is_boundary(own_line, own_surface);
    if (!boundary && !is_internal(own_line, own_surface)) {
        throw QuarzelException("[StratigraphicSection::stratigraphic_line] Line ",
                               line.id().string(), " neither bounds surface ",
                               surface.id().string(), " nor lies inside it.");
    }
    const auto coordinates = stratigraphic_attribute(own_surface, "stratigraphic_line");
    const auto& mesh = own_surface.mesh();

    // Polygon edges by the unique vertices of their ends, in their own
    // direction; the first in polygon order is kept.
    absl::flat_hash_map<std::pair<index_t, index_t>, PolygonEdge> by_unique_vertices;
    // Maps each ordered pair of unique vertices to the polygon edge running that way. Polygon
    // edges with an end that has no unique vertex are left out.
    for (index_t polygon = 0; polygon < mesh.nb_polygons(); ++polygon) {
        for (local_index_t k = 0; k < mesh.nb_polygon_edges(polygon); ++k) {
            const PolygonEdge polygon_edge{polygon, k};
            const auto ends = mesh.polygon_edge_vertices(polygon_edge);
            const index_t u0 = unique_vertex({surface.id(), ends[0]});
            const index_t u1 = unique_vertex({surface.id(), ends[1]});
            if (u0 != NO_ID && u1 != NO_ID)
                by_unique_vertices.emplace(std::make_pair(u0, u1), polygon_edge);
        }
    }

    std::array<LineSide, 2> sides;
    const auto& curve = own_line.mesh();
    for (index_t e = 0; e < curve.nb_edges(); ++e) {
        const auto& ends = curve.edge_vertices(e);
        const index_t u0 = unique_vertex({line.id(), ends[0]});
        const index_t u1 = unique_vertex({line.id(), ends[1]});
        // `along` runs in the line edge's direction and `against` runs the other way. With
        // consistently oriented polygons, the two sides of an internal line see the edge in
        // opposite directions.
        const auto along = by_unique_vertices.find(std::make_pair(u0, u1));
        const auto against = by_unique_vertices.find(std::make_pair(u1, u0));
        const bool has_along =
            u0 != NO_ID && u1 != NO_ID && along != by_unique_vertices.end();
        const bool has_against =
            u0 != NO_ID && u1 != NO_ID && against != by_unique_vertices.end();
        // A boundary line needs at least one matching polygon edge. An internal line needs both,
        // and one missing side throws.
        if (boundary ? !has_along && !has_against : !has_along || !has_against) {
            throw QuarzelException(
                "[StratigraphicSection::stratigraphic_line] Edge ", e, " of line ",
                line.id().string(), " follows no polygon edge of surface ",
                surface.id().string(), boundary ? "." : " on one of its sides.");
        }
        // Side 0 gathers the polygon edges that run along the line, and side 1 gathers those that
        // run against it.
        if (has_along)
            sides[0].polygon_edges.push_back(along->second);
        if (has_against)
            sides[1].polygon_edges.push_back(against->second);
    }

    std::vector<std::unique_ptr<EdgedCurve<2>>> images;
    for (const auto& side : sides) {
        // For a boundary line, empty sides are dropped, so a line whose polygons all run along it
        // gives only sides[0]. An internal line always gives two curves.
        if (!side.polygon_edges.empty() || !boundary)
            images.push_back(side_curve(mesh, *coordinates, side));
    }
    return images;
}

Point<2> StratigraphicSection::geometric_coordinates(const Surface<2>& surface,
                                                     const Point<2>& stratigraphic_point,
                                                     index_t polygon) const {
    const auto& own = this->surface(surface.id());
    const auto coordinates = stratigraphic_attribute(own, "geometric_coordinates");
    check_triangle(own, polygon, "geometric_coordinates");
    const auto& mesh = own.mesh();
    const auto vertices = mesh.polygon_vertices(polygon);
    const Triangle<2> image = stratigraphic_triangle(mesh, *coordinates, polygon);
    const Position position = point_triangle_position(stratigraphic_point, image);
    const auto code = static_cast<std::uint8_t>(position);
    if (position >= Position::vertex0 && position <= Position::vertex2) {
        // A point on a vertex of the image returns that vertex's geometric point exactly. The code
        // minus the code of vertex0 gives 0, 1 or 2.
        return mesh.point(vertices[code - static_cast<std::uint8_t>(Position::vertex0)]);
    }
    if (position >= Position::edge0 && position <= Position::edge2) {
        // Edge k runs from vertex k to vertex (k + 1) % 3. For example, edge2 joins vertices 2 and
        // 0.
        const index_t k = code - static_cast<std::uint8_t>(Position::edge0);
        const Point<2>& a = image.vertex(k);
        const Point<2>& b = image.vertex((k + 1) % 3);
        const Vector<2> edge{a, b};
        // t is the projection parameter along the image edge. Example: a (0, 0), b (2, 0) and
        // point (0.5, 0) give t = 0.5 * 2 / 4 = 0.25.
        const double t = Vector<2>{a, stratigraphic_point}.dot(edge) / edge.length2();
        // Only the two edge ends are interpolated, so the third vertex has no effect on a point on
        // an edge.
        return mesh.point(vertices[k]) * (1 - t) + mesh.point(vertices[(k + 1) % 3]) * t;
    }
    // Every other position reaches the barycentric weights below.
    const Point<2>& s0 = image.vertex(0);
    const Point<2>& s1 = image.vertex(1);
    const Point<2>& s2 = image.vertex(2);
    const double total = cross(s0, s1, s2);
    // A zero area means the image has collapsed onto a line or point, and the divisions below
    // would fail.
    if (total == 0) {
        throw QuarzelException(
            "[StratigraphicSection::geometric_coordinates] The "
            "stratigraphic image of polygon ",
            polygon, " of surface ", surface.id().string(),
            " is flat and does not hold the point.");
    }
    // Each weight is a sub-area over the total, so the sign of the orientation cancels. Example:
    // s0 (0, 0), s1 (1, 0), s2 (0, 1) and p (0.25, 0.5) give w1 = 0.25, w2 = 0.5 and w0 = 0.25.
    const double w1 = cross(s0, stratigraphic_point, s2) / total;
    const double w2 = cross(s0, s1, stratigraphic_point) / total;
    const double w0 = 1.0 - w1 - w2;
    return mesh.point(vertices[0]) * w0 + mesh.point(vertices[1]) * w1 +
           mesh.point(vertices[2]) * w2;
}

absl::optional<index_t> StratigraphicSection::stratigraphic_containing_polygon(
    const Surface<2>& surface, const Point<2>& stratigraphic_point) const {
    const auto& own = this->surface(surface.id());
    const auto coordinates =
        stratigraphic_attribute(own, "stratigraphic_containing_polygon");
    const auto& mesh = own.mesh();
    // The scan goes in index order and returns the first polygon whose image does not report the
    // point outside, so a point on a shared edge gets the lower index. A polygon that is not a
    // triangle throws only when it is reached before a hit.
    for (index_t polygon = 0; polygon < mesh.nb_polygons(); ++polygon) {
        check_triangle(own, polygon, "stratigraphic_containing_polygon");
        if (point_triangle_position(
                stratigraphic_point,
                stratigraphic_triangle(mesh, *coordinates, polygon)) !=
            Position::outside) {
            return polygon;
        }
    }
    // No polygon is returned when none holds the point, and likewise for an empty mesh.
    return absl::nullopt;
}

}  // namespace lithra
