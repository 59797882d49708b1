#include "demo/section_picture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <absl/strings/str_format.h>

#include "demo/picture.h"
#include "platform/mesh/triangulated_surface.h"

namespace lithra {
namespace demo {

std::vector<std::string> save_section_pictures(
    const ImplicitCrossSection& section, const std::vector<double>& isovalues,
    const std::vector<std::vector<Point<2>>>& faults,
    const std::vector<Point<2>>& data_points, const std::string& path_stem) {
    const auto box = section.bounding_box();
    const double scale =
        1000 / std::max(box.diagonal().value(0), box.diagonal().value(1));
    const double height = box.diagonal().value(1) * scale;
    const auto x = [&](const Point<2>& p) {
        return (p.value(0) - box.min().value(0)) * scale;
    };
    const auto y = [&](const Point<2>& p) {
        return height - (p.value(1) - box.min().value(1)) * scale;
    };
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
    Picture picture(1000, static_cast<int>(std::ceil(height)));
    std::vector<std::array<double, 4>> segments;
    std::string svg = absl::StrFormat(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\">\n",
        1000.0, height);
    std::string lines;
    for (const auto& surface : section.surfaces()) {
        const auto& mesh = dynamic_cast<const TriangulatedSurface<2>&>(surface.mesh());
        const auto field = mesh.vertex_attribute_manager().find_attribute<double>(name);
        for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
            const auto vertices = mesh.polygon_vertices(t);
            double mean = 0;
            for (const index_t v : vertices)
                mean += field->value(v) / 3;
            const auto color = color_map((mean - low) / (high - low));
            absl::StrAppendFormat(&svg, "<polygon points=\"");
            for (const index_t v : vertices) {
                absl::StrAppendFormat(&svg, "%.2f,%.2f ", x(mesh.point(v)),
                                      y(mesh.point(v)));
            }
            absl::StrAppendFormat(
                &svg, "\" fill=\"rgb(%d,%d,%d)\" stroke=\"rgb(%d,%d,%d)\"/>\n", color[0],
                color[1], color[2], color[0], color[1], color[2]);
            std::array<std::array<double, 2>, 3> corners;
            for (int c = 0; c < 3; ++c) {
                corners[c] = {x(mesh.point(vertices[c])), y(mesh.point(vertices[c]))};
            }
            picture.fill_triangle(corners, color);
            // Iso-lines: the segment where the linear field crosses each value.
            for (const double iso : isovalues) {
                std::vector<Point<2>> ends;
                for (local_index_t e = 0; e < 3; ++e) {
                    const index_t a = vertices[e], b = vertices[(e + 1) % 3];
                    const double fa = field->value(a) - iso, fb = field->value(b) - iso;
                    if ((fa < 0) == (fb < 0))
                        continue;
                    const double s = fa / (fa - fb);
                    ends.push_back(mesh.point(a) + (mesh.point(b) - mesh.point(a)) * s);
                }
                if (ends.size() == 2) {
                    segments.push_back({x(ends[0]), y(ends[0]), x(ends[1]), y(ends[1])});
                    absl::StrAppendFormat(
                        &lines,
                        "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" "
                        "stroke=\"white\" stroke-width=\"2\"/>\n",
                        x(ends[0]), y(ends[0]), x(ends[1]), y(ends[1]));
                }
            }
        }
    }
    svg += lines;
    for (const auto& s : segments)
        picture.draw_line(s[0], s[1], s[2], s[3], {255, 255, 255}, 2);
    for (const auto& point : data_points) {
        picture.draw_disk(x(point), y(point), 1.2, {0, 0, 0});
        absl::StrAppendFormat(
            &svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"1.2\" fill=\"black\"/>\n",
            x(point), y(point));
    }
    for (const auto& fault : faults) {
        for (std::size_t i = 0; i + 1 < fault.size(); ++i) {
            absl::StrAppendFormat(&svg,
                                  "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" "
                                  "stroke=\"rgb(200,30,30)\" stroke-width=\"4\"/>\n",
                                  x(fault[i]), y(fault[i]), x(fault[i + 1]),
                                  y(fault[i + 1]));
            picture.draw_line(x(fault[i]), y(fault[i]), x(fault[i + 1]), y(fault[i + 1]),
                              {200, 30, 30}, 4);
        }
    }
    svg += "</svg>\n";
    const std::string svg_path = path_stem + ".svg", png_path = path_stem + ".png";
    std::ofstream file(svg_path);
    file << svg;
    file.close();
    if (!file) {
        throw QuarzelException("[save_section_pictures] Cannot write \"", svg_path,
                               "\".");
    }
    picture.save_png(png_path);
    return {svg_path, png_path};
}

}  // namespace demo
}  // namespace lithra
