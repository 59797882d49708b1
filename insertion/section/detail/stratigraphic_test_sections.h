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
// at most 1). The left surface maps (x, y) to (x, y - 0.1 x), the right one
// to (x, y - 0.1 x + 2): across the fault the layers are thrown by 2.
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
inline Point<2> faulted_section_image(const Point<2>& point, bool right) {
    return point2(point.value(0),
                  point.value(1) - 0.1 * point.value(0) + (right ? 2.0 : 0.0));
}

inline FaultedStratigraphicSection build_faulted_stratigraphic_section() {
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
                surface.id(), v, faulted_section_image(mesh.point(v), right));
        }
    }
    return faulted;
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
