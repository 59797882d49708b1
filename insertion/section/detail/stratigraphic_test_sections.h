// stratigraphic_test_sections.h: small stratigraphic sections for the tests
// of the section insertion (header only, not part of the library).
//
//   auto strip = build_strip_section();            // one surface, identity map
//   auto square = build_stratigraphic_split_square(0.0);   // two surfaces, a fault
//   auto faulted = build_faulted_stratigraphic_section();   // made by the modeler
//
// Strip: the rectangle [0, 3] x [0, 2] cut into unit cells, each split by
// its rising diagonal. Vertex (i, r) is r * 4 + i; cell (i, r), with a its
// lower-left vertex, has the lower triangle 2 (3 r + i) = (a, a + 1, a + 5)
// and the upper triangle 2 (3 r + i) + 1 = (a, a + 5, a + 4), all
// counter-clockwise. Stratigraphic coordinates equal the geometric ones.
// The strip has no line.
//
// Faulted section: the box [0, 10] x [0, 10] cut by the fault x = 5 into a
// left and a right surface, meshed by the explicit section modeler (edges of
// at most 1). The left surface maps (x, y) to (x, y - 0.1 x - bend x^2), the
// right one to (x, y - 0.1 x - bend x^2 + 2): across the fault the layers
// are thrown by 2. With a bend the map is not affine, so a point mapped
// back through a triangle that does not hold it lands elsewhere; check
// geometric results with geometric_through_mesh.
//
// Split square: platform/model/detail/split_square_section_fixture.h, the
// left surface mapped by the identity, the right one shifted by
// (right_shift, 0) in stratigraphic space (a negative shift makes the two
// images overlap).
#pragma once

#include <memory>
#include <vector>

#include "insertion/section/detail/stratigraphic_curve_partitioner.h"
#include "platform/explicit/section_explicit_modeler.h"
#include "platform/geometry/point_position.h"
#include "platform/geosciences/stratigraphic_section_builder.h"
#include "platform/model/detail/split_square_section_fixture.h"

namespace lithra {
namespace detail {

inline Point<2> point2(double x, double y) {
    return Point<2>{{x, y}};
}

// set_identity_plus_shift gives each vertex of the surface its geometric
// point shifted by (shift, 0) as stratigraphic coordinates.
inline void set_identity_plus_shift(StratigraphicSection& model, const uuid& surface,
                                    double shift) {
    StratigraphicSectionBuilder builder{model};
    const auto& mesh = model.surface(surface).mesh();
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        builder.set_stratigraphic_coordinates(
            surface, v, point2(mesh.point(v).value(0) + shift, mesh.point(v).value(1)));
    }
}

inline StratigraphicSection build_strip_section() {
    Section section;
    SectionBuilder builder{section};
    std::vector<Point<2>> points;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 4; ++i)
            points.push_back(point2(i, row));
    }
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t row = 0; row < 2; ++row) {
        for (index_t i = 0; i < 3; ++i) {
            const index_t a = row * 4 + i;
            triangles.push_back({a, a + 1, a + 5});
            triangles.push_back({a, a + 5, a + 4});
        }
    }
    const uuid surface = builder.add_surface();
    builder.set_surface_mesh(surface, make_triangles(points, triangles));
    builder.compute_unique_vertices_from_coordinates();
    StratigraphicSection model{ImplicitCrossSection{CrossSection{std::move(section)}}};
    set_identity_plus_shift(model, surface, 0);
    return model;
}

struct StratigraphicSplitSquare {
    SplitSquareSection ids;
    std::unique_ptr<StratigraphicSection> model;
};

inline StratigraphicSplitSquare build_stratigraphic_split_square(double right_shift) {
    StratigraphicSplitSquare square;
    CrossSection cross_section;
    CrossSectionBuilder builder{cross_section};
    square.ids = build_split_square_section(builder);
    square.model = std::make_unique<StratigraphicSection>(
        ImplicitCrossSection{std::move(cross_section)});
    set_identity_plus_shift(*square.model, square.ids.left, 0);
    set_identity_plus_shift(*square.model, square.ids.right, right_shift);
    return square;
}

struct FaultedStratigraphicSection {
    uuid left;
    uuid right;
    std::unique_ptr<StratigraphicSection> model;
};

// faulted_section_image: where the faulted section sends a geometric point
// of its left or right surface.
inline Point<2> faulted_section_image(const Point<2>& point, bool right,
                                      double bend = 0) {
    const double x = point.value(0);
    return point2(x, point.value(1) - 0.1 * x - bend * x * x + (right ? 2.0 : 0.0));
}

inline FaultedStratigraphicSection build_faulted_stratigraphic_section(double bend = 0) {
    BoundingBox<2> box;
    box.add_point(point2(0, 0));
    box.add_point(point2(10, 10));
    SectionExplicitModeler modeler{box};
    modeler.set_target_edge_length(1.0);
    modeler.select_curve_to_insert(
        *create_polyline(std::vector<Point<2>>{point2(5, 0), point2(5, 10)}));
    FaultedStratigraphicSection faulted;
    faulted.model = std::make_unique<StratigraphicSection>(
        ImplicitCrossSection{CrossSection{modeler.insert_and_build().section}});
    StratigraphicSectionBuilder builder{*faulted.model};
    for (const Surface<2>& surface : faulted.model->surfaces()) {
        const auto& mesh = surface.mesh();
        const bool right = mesh.polygon_barycenter(0).value(0) > 5;
        (right ? faulted.right : faulted.left) = surface.id();
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            builder.set_stratigraphic_coordinates(
                surface.id(), v, faulted_section_image(mesh.point(v), right, bend));
        }
    }
    return faulted;
}

// geometric_through_mesh: the geometric point of a stratigraphic point of
// the surface, mapped through any triangle whose stratigraphic image holds
// it (the piecewise-linear map is continuous: every such triangle gives the
// same point); empty when no triangle holds it. Brute force, to check the
// inserter's results independently of its walk.
inline absl::optional<Point<2>> geometric_through_mesh(const StratigraphicSection& model,
                                                       const Surface<2>& surface,
                                                       const Point<2>& point) {
    const auto& mesh = surface.mesh();
    for (index_t p = 0; p < mesh.nb_polygons(); ++p) {
        const auto vertices = mesh.polygon_vertices(p);
        std::array<Point<2>, 3> image;
        for (local_index_t k = 0; k < 3; ++k)
            image[k] = model.stratigraphic_coordinates(surface, vertices[k]);
        if (point_triangle_position(point, Triangle<2>{image[0], image[1], image[2]}) ==
            Position::outside) {
            continue;
        }
        const auto area = [](const Point<2>& a, const Point<2>& b, const Point<2>& c) {
            return (b.value(0) - a.value(0)) * (c.value(1) - a.value(1)) -
                   (b.value(1) - a.value(1)) * (c.value(0) - a.value(0));
        };
        const double total = area(image[0], image[1], image[2]);
        const std::array<double, 3> weights{area(point, image[1], image[2]) / total,
                                            area(image[0], point, image[2]) / total,
                                            area(image[0], image[1], point) / total};
        std::array<double, 2> result{0, 0};
        for (local_index_t k = 0; k < 3; ++k) {
            for (local_index_t axis = 0; axis < 2; ++axis)
                result[axis] += weights[k] * mesh.point(vertices[k]).value(axis);
        }
        return point2(result[0], result[1]);
    }
    return absl::nullopt;
}

// surface_line_images: the line images the section inserter keeps: per
// surface, the first image of each boundary line, then both images of each
// internal line.
inline std::vector<SurfaceStratigraphicLine> surface_line_images(
    const StratigraphicSection& model) {
    std::vector<SurfaceStratigraphicLine> lines;
    for (const Surface<2>& surface : model.surfaces()) {
        for (const Line<2>& line : model.boundaries(surface)) {
            auto images = model.stratigraphic_line(surface, line);
            lines.push_back({std::move(images[0]), &surface});
        }
        for (const Line<2>& line : model.internal_lines(surface)) {
            auto images = model.stratigraphic_line(surface, line);
            lines.push_back({std::move(images[0]), &surface});
            lines.push_back({std::move(images[1]), &surface});
        }
    }
    return lines;
}

}  // namespace detail
}  // namespace lithra
