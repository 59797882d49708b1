// picture.h: a plot in coordinates of the user's choosing, drawn with cairo
// and saved as PNG (compressed) and SVG: axes with ticks, coordinates and
// units, a title, a colour bar for a field, and a legend for the kinds of
// lines and markers drawn.
//
//   demo::Picture picture("Top horizon: depth", {"X (m)", 548800, 552500},
//                         {"Y (m)", 7816600, 7822000}, 740, 1080);
//   picture.set_color_bar("depth (m)", 8600, 9000);
//   picture.draw_raster(box, columns, rows, depths);     // coloured by the bar
//   picture.draw_points(picks, {0, 0, 0}, 1.0, "picks");  // with a legend entry
//   picture.save("out/top_depth");    // writes out/top_depth.png and .svg
//
// Drawing calls take coordinates on the axes (y up); the picture turns them
// into pixels. Things are drawn in the order of the calls, clipped to the
// plot area; the frame, axes, colour bar, legend and title come last.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lithra {
namespace demo {

struct Color {
    double red;  // 0 to 1
    double green;
    double blue;
};

// color_map maps t in [0, 1] to a perceptually ordered dark-blue to yellow
// ramp (clamped outside).
Color color_map(double t);

struct Axis {
    std::string label;  // with its unit, e.g. "X (m)"
    double min;
    double max;
};

using XY = std::array<double, 2>;

class Picture {
public:
    // plot_width x plot_height pixels show [x.min, x.max] x [y.min, y.max].
    Picture(std::string title, Axis x, Axis y, int plot_width, int plot_height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // plot_height_for_equal_scale: the plot height that gives both axes the
    // same scale (maps and sections) for a plot `plot_width` pixels wide.
    static int plot_height_for_equal_scale(const Axis& x, const Axis& y, int plot_width);

    // set_color_bar: the field's values from low (first colour) to high;
    // field colours of later calls use it, and the bar is drawn beside the
    // plot with its ticks and label. `reversed` puts low at the top.
    void set_color_bar(std::string label, double low, double high, bool reversed = false);
    Color field_color(double value) const;

    // draw_raster: values on `columns` x `rows` cells covering the
    // rectangle [min, max], row 0 at min y, column 0 at min x; NaN cells are
    // left blank.
    void draw_raster(const XY& min, const XY& max, int columns, int rows,
                     const std::vector<double>& values);
    void fill_triangle(const std::array<XY, 3>& corners, Color color);
    // fill_rectangle: the rectangle [min, max], outlined in `outline`; a
    // non-empty legend adds an entry for this kind of area.
    void fill_rectangle(const XY& min, const XY& max, Color color, Color outline,
                        const std::string& legend = "");
    // draw_lines: a polyline, or separate segments (pairs of points) when
    // `segments`; a non-empty legend adds an entry for this kind of line.
    void draw_lines(const std::vector<XY>& points, Color color, double width, bool dashed,
                    bool segments, const std::string& legend = "");
    void draw_points(const std::vector<XY>& points, Color color, double radius,
                     const std::string& legend = "");
    // draw_field_points: markers coloured by the field value of each point,
    // outlined in black.
    void draw_field_points(const std::vector<XY>& points, const std::vector<double>& values,
                           double radius, const std::string& legend = "");
    void add_note(std::string text);  // a line of text under the plot

    // save writes stem.png and stem.svg and returns their paths; throws
    // QuarzelException when a file cannot be written.
    std::vector<std::string> save(const std::string& stem) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
}  // namespace lithra
