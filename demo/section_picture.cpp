/*
 * Draws an implicit cross-section into a Picture and saves it. It first scans every surface's
 * implicit attribute for the colour-bar range, then fills each triangle with the colour of its
 * mean vertex value while collecting iso-line segments triangle by triangle. It finally draws
 * those segments, the data points and the faults. Since the picture draws in call order, the
 * triangles lie beneath the iso-lines, the points go over the lines, and the faults sit on top.
 */
#include "demo/section_picture.h"

#include <algorithm>

#include "demo/picture.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace demo {

std::vector<std::string> save_section_pictures(
    const ImplicitCrossSection& section, const std::vector<double>& isovalues,
    const std::vector<std::vector<Point<2>>>& faults,
    const std::vector<Point<2>>& data_points, const std::string& path_stem) {
    const auto box = section.bounding_box();
    const Axis x{"x (m)", box.min().value(0), box.max().value(0)};
    const Axis y{"y (m)", box.min().value(1), box.max().value(1)};
    // The height comes from the two axes so that one metre spans the same number of pixels in x
    // and in y.
    Picture picture("Implicit cross-section across two faults", x, y, 1000,
                    Picture::plot_height_for_equal_scale(x, y, 1000));
    const auto name = ImplicitCrossSection::implicit_attribute_name;
    double low = 1e300, high = -1e300;
    for (const auto& surface : section.surfaces()) {
        const auto field =
            surface.mesh().vertex_attribute_manager().find_attribute<double>(name);
        for (index_t v = 0; v < surface.mesh().nb_vertices(); ++v) {
            low = std::min(low, field->value(v));
            high = std::max(high, field->value(v));
        }
    }
    picture.set_color_bar("implicit value", low, high);
    const auto xy = [](const Point<2>& p) { return XY{p.value(0), p.value(1)}; };
    std::vector<XY> iso_segments;
    for (const auto& surface : section.surfaces()) {
        // A dynamic_cast to a reference throws std::bad_cast when a surface mesh is not a
        // TriangulatedSurface<2>. The loops below take three vertices per polygon.
        const auto& mesh = dynamic_cast<const TriangulatedSurface<2>&>(surface.mesh());
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(name);
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            const auto vertices = mesh.polygon_vertices(t);
            double mean = 0;
            for (const index_t v : vertices)
                mean += field->value(v) / 3;
            picture.fill_triangle({xy(mesh.point(vertices[0])), xy(mesh.point(vertices[1])),
                                   xy(mesh.point(vertices[2]))},
                                  picture.field_color(mean));
            // Iso-lines: the segment where the linear field crosses each value.
            for (const double iso : isovalues) {
                std::vector<Point<2>> ends;
                for (local_index_t e = 0; e < 3; ++e) {
                    const index_t a = vertices[e], b = vertices[(e + 1) % 3];
                    const double fa = field->value(a) - iso, fb = field->value(b) - iso;
                    // Edges whose two ends lie on the same side of the iso-value are skipped; a
                    // vertex exactly at the iso-value counts as above it.
                    if ((fa < 0) == (fb < 0))
                        continue;
                    // Linear interpolation along the edge: with fa = -1 and fb = 3, s = 0.25, so
                    // the crossing lies a quarter of the way from a to b.
                    const double s = fa / (fa - fb);
                    ends.push_back(mesh.point(a) + (mesh.point(b) - mesh.point(a)) * s);
                }
                // Only a triangle crossed on exactly two edges gives a segment. Ends are pushed in
                // pairs, so draw_lines with segments set draws each pair on its own.
                if (ends.size() == 2) {
                    iso_segments.push_back(xy(ends[0]));
                    iso_segments.push_back(xy(ends[1]));
                }
            }
        }
    }
    picture.draw_lines(iso_segments, {1, 1, 1}, 2, false, true, "horizons (iso-lines)");
    std::vector<XY> points;
    for (const auto& point : data_points)
        points.push_back(xy(point));
    picture.draw_points(points, {0, 0, 0}, 1.3, "data points");
    for (const auto& fault : faults) {
        std::vector<XY> line;
        for (const auto& point : fault)
            line.push_back(xy(point));
        picture.draw_lines(line, {0.8, 0.1, 0.1}, 3.5, false, false, "faults");
    }
    return picture.save(path_stem);
}

}  // namespace demo
}  // namespace lithra
