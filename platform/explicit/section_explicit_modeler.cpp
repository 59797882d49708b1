#include "platform/explicit/section_explicit_modeler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/detail/section_arrangement.h"
#include "platform/explicit/detail/section_triangulation.h"
#include "platform/explicit/detail/union_find.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/section_builder.h"

namespace lithra {
namespace {

// Beyond this many triangles a build would exhaust memory rather than
// finish: refuse the edge length up front.
constexpr double max_nb_triangles = 1e7;
// Area of an equilateral triangle of unit edge.
const double unit_triangle_area = std::sqrt(3.0) / 4.0;

double box_area(const BoundingBox<2>& box) {
    const auto diagonal = box.diagonal();
    return diagonal.value(0) * diagonal.value(1);
}

// geometric_resolution: the distance under which two junctions, or a
// curve end and the curve beside it, are one: 2^-36 of the largest
// coordinate magnitude of the box, about 65536 units in the last place of
// the coordinates. Points mapped from another mesh are off by a few units in
// the last place; the refinement needs a margin of bits finer than the
// smallest feature it meshes.
double geometric_resolution(const BoundingBox<2>& box) {
    double magnitude = 0;
    for (local_index_t axis = 0; axis < 2; ++axis) {
        magnitude = std::max({magnitude, std::abs(box.min().value(axis)),
                              std::abs(box.max().value(axis))});
    }
    return std::ldexp(magnitude, -36);
}

// triangle_corner_groups: corners 3 t + k of the triangles that are one
// vertex of their surface mesh, i.e. joined through unconstrained edges.
// A constrained edge between two triangles of one region lies on an
// internal line: not joining there splits the mesh along the line, while
// the fan around a free end stays joined through its other edges.
detail::UnionFind triangle_corner_groups(const detail::SectionTriangulation& mesh) {
    detail::UnionFind groups{3 * mesh.triangles.size()};
    for (index_t t = 0; t < mesh.triangles.size(); ++t) {
        for (index_t k = 0; k < 3; ++k) {
            const index_t neighbor = mesh.adjacents[t][k];
            if (neighbor == NO_ID || neighbor < t || mesh.constrained[t][k])
                continue;
            for (const index_t end : {(k + 1) % 3, (k + 2) % 3}) {
                const index_t vertex = mesh.triangles[t][end];
                for (index_t j = 0; j < 3; ++j) {
                    if (mesh.triangles[neighbor][j] == vertex) {
                        groups.unite(3 * t + end, 3 * neighbor + j);
                    }
                }
            }
        }
    }
    return groups;
}

std::unique_ptr<TriangulatedSurface<2>> surface_mesh(
    const detail::SectionTriangulation& mesh, const std::vector<index_t>& triangles,
    detail::UnionFind& groups, std::vector<index_t>& group_vertex) {
    auto surface = TriangulatedSurface<2>::create();
    auto builder = TriangulatedSurfaceBuilder<2>::create(*surface);
    std::vector<std::array<index_t, 3>> surface_triangles;
    surface_triangles.reserve(triangles.size());
    for (const index_t t : triangles) {
        auto& triangle = surface_triangles.emplace_back();
        for (index_t k = 0; k < 3; ++k) {
            index_t& vertex = group_vertex[groups.find(3 * t + k)];
            if (vertex == NO_ID)
                vertex = builder->create_point(mesh.points[mesh.triangles[t][k]]);
            triangle[k] = vertex;
        }
    }
    builder->create_triangles(surface_triangles);
    builder->compute_polygon_adjacencies();
    return surface;
}

// line_mesh: the chain of vertices as edges; a closed chain (last vertex
// equal to the first) ends with an edge back to its first vertex.
std::unique_ptr<EdgedCurve<2>> line_mesh(const detail::SectionTriangulation& mesh,
                                         const std::vector<index_t>& chain) {
    auto curve = EdgedCurve<2>::create();
    auto builder = EdgedCurveBuilder<2>::create(*curve);
    const bool closed = chain.front() == chain.back();
    const index_t nb_vertices = static_cast<index_t>(chain.size()) - (closed ? 1 : 0);
    for (index_t v = 0; v < nb_vertices; ++v)
        builder->create_point(mesh.points[chain[v]]);
    for (index_t v = 0; v + 1 < chain.size(); ++v) {
        builder->create_edge(v, (v + 1) % nb_vertices);
    }
    return curve;
}

}  // namespace

struct SectionExplicitModeler::Impl {
    BoundingBox<2> box;
    std::vector<std::unique_ptr<EdgedCurve<2>>> curves;
    double target_edge_length{0};
    uuid box_outline;
};

SectionExplicitModeler::SectionExplicitModeler(const BoundingBox<2>& box)
    : impl_(std::make_unique<Impl>()) {
    bool valid = !box.is_empty();
    for (local_index_t axis = 0; axis < 2 && valid; ++axis) {
        valid = std::isfinite(box.min().value(axis)) &&
                std::isfinite(box.max().value(axis)) &&
                box.min().value(axis) < box.max().value(axis);
    }
    if (!valid) {
        throw QuarzelException(
            "[SectionExplicitModeler::SectionExplicitModeler] The box must be finite "
            "with a "
            "positive extent along both axes.");
    }
    impl_->box = box;
    impl_->target_edge_length = box.diagonal().length() / 30.0;
}

SectionExplicitModeler::~SectionExplicitModeler() = default;

void SectionExplicitModeler::select_curve_to_insert(const EdgedCurve<2>& curve) {
    for (index_t v = 0; v < curve.nb_vertices(); ++v) {
        const auto& point = curve.point(v);
        if (!std::isfinite(point.value(0)) || !std::isfinite(point.value(1))) {
            throw QuarzelException(
                "[SectionExplicitModeler::select_curve_to_insert] Vertex ", v,
                " of the curve has a non-finite coordinate.");
        }
    }
    impl_->curves.push_back(curve.clone());
}

void SectionExplicitModeler::set_target_edge_length(double length) {
    if (!std::isfinite(length) || length <= 0) {
        throw QuarzelException(
            "[SectionExplicitModeler::set_target_edge_length] The target edge length "
            "must "
            "be positive and finite.");
    }
    if (box_area(impl_->box) / (unit_triangle_area * length * length) >
        max_nb_triangles) {
        throw QuarzelException(
            "[SectionExplicitModeler::set_target_edge_length] The target edge length is "
            "too small for the box: the mesh would exceed ten million triangles.");
    }
    impl_->target_edge_length = length;
}

double SectionExplicitModeler::target_edge_length() const {
    return impl_->target_edge_length;
}

const uuid& SectionExplicitModeler::box_outline_id() const {
    return impl_->box_outline;
}

SectionExplicitModelerResult SectionExplicitModeler::insert_and_build() const {
    std::vector<const EdgedCurve<2>*> curves;
    for (const auto& curve : impl_->curves)
        curves.push_back(curve.get());
    const double resolution = geometric_resolution(impl_->box);
    const detail::SectionArrangement arrangement =
        detail::compute_section_arrangement(impl_->box, curves, resolution);

    detail::TriangulationInput input;
    input.resolution = resolution;
    input.points = arrangement.points;
    input.max_edge_length = impl_->target_edge_length;
    for (const auto& line : arrangement.lines) {
        for (index_t i = 0; i + 1 < line.vertices.size(); ++i) {
            input.segments.push_back({{line.vertices[i], line.vertices[i + 1]},
                                      line.left_face,
                                      line.right_face});
        }
    }
    const detail::SectionTriangulation mesh =
        detail::triangulate_section(input, "SectionExplicitModeler::insert_and_build");

    SectionExplicitModelerResult result;
    SectionBuilder builder{result.section};

    std::vector<uuid> corner_of_vertex(arrangement.points.size());
    for (const index_t vertex : arrangement.corners) {
        corner_of_vertex[vertex] = builder.add_corner();
        auto points = PointSet<2>::create();
        PointSetBuilder<2>::create(*points)->create_point(arrangement.points[vertex]);
        builder.set_corner_mesh(corner_of_vertex[vertex], std::move(points));
    }

    std::vector<uuid> surfaces;
    std::vector<std::vector<index_t>> triangles_of_surface(arrangement.nb_faces);
    for (index_t face = 0; face < arrangement.nb_faces; ++face) {
        surfaces.push_back(builder.add_surface());
    }
    for (index_t t = 0; t < mesh.triangles.size(); ++t) {
        triangles_of_surface[mesh.triangle_faces[t]].push_back(t);
    }
    detail::UnionFind groups = triangle_corner_groups(mesh);
    std::vector<index_t> group_vertex(3 * mesh.triangles.size(), NO_ID);
    for (index_t face = 0; face < arrangement.nb_faces; ++face) {
        builder.set_surface_mesh(
            surfaces[face],
            surface_mesh(mesh, triangles_of_surface[face], groups, group_vertex));
    }

    // A corner lies inside a surface when every line at it is internal to
    // that surface (the free end of a fault); kUnset until a line is seen.
    constexpr index_t kUnset = NO_ID - 1;
    std::vector<index_t> corner_inside(arrangement.points.size(), kUnset);
    auto& line_mapping = result.mapping.mapping(Line<2>::component_type_static());
    index_t segment = 0;
    for (const auto& line : arrangement.lines) {
        std::vector<index_t> chain;
        for (index_t i = 0; i + 1 < line.vertices.size(); ++i, ++segment) {
            const auto& piece = mesh.chains[segment];
            chain.insert(chain.end(), piece.begin() + (chain.empty() ? 0 : 1),
                         piece.end());
        }
        const uuid id = builder.add_line();
        builder.set_line_mesh(id, line_mesh(mesh, chain));
        const bool internal = line.left_face == line.right_face;
        for (const index_t end : {line.vertices.front(), line.vertices.back()}) {
            builder.add_corner_line_boundary_relationship(corner_of_vertex[end], id);
            index_t& inside = corner_inside[end];
            const index_t face = internal ? line.left_face : NO_ID;
            inside = (inside == kUnset || inside == face) ? face : NO_ID;
        }
        if (internal) {
            builder.add_line_surface_internal_relationship(id, surfaces[line.left_face]);
        } else {
            for (const index_t face : {line.left_face, line.right_face}) {
                if (face != NO_ID)
                    builder.add_line_surface_boundary_relationship(id, surfaces[face]);
            }
        }
        for (const index_t source : line.sources) {
            line_mapping.map(source < detail::nb_box_sides
                                 ? impl_->box_outline
                                 : impl_->curves[source - detail::nb_box_sides]->id(),
                             id);
        }
    }
    for (const index_t vertex : arrangement.corners) {
        const index_t face = corner_inside[vertex];
        if (face != NO_ID && face != kUnset) {
            builder.add_corner_surface_internal_relationship(corner_of_vertex[vertex],
                                                             surfaces[face]);
        }
    }
    builder.compute_unique_vertices_from_coordinates();
    return result;
}

}  // namespace lithra
