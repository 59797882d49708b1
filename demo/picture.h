// picture.h: a small RGB raster that the demo draws into and saves as PNG,
// so results can be looked at without a mesh viewer.
//
//   Picture picture(800, 400);
//   picture.fill_rectangle(0, 0, 10, 10, {255, 0, 0});
//   picture.draw_line(0, 0, 799, 399, {0, 0, 0});
//   picture.save_png("out/field.png");
//
// Pixel (0, 0) is the top-left corner. The PNG is written uncompressed (stored
// deflate blocks): larger files, but no compression library is needed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lithra {
namespace demo {

using Color = std::array<std::uint8_t, 3>;

// color_map maps t in [0, 1] to a perceptually ordered blue-to-yellow ramp.
Color color_map(double t);

class Picture {
public:
    Picture(int width, int height, Color background = {255, 255, 255});

    int width() const { return width_; }
    int height() const { return height_; }
    void set_pixel(int x, int y, Color color);
    void fill_rectangle(int x0, int y0, int x1, int y1, Color color);
    void draw_line(double x0, double y0, double x1, double y1, Color color,
                   int thickness = 1);
    void draw_disk(double x, double y, double radius, Color color);
    // fill_triangle colours the pixels whose centre lies in the triangle.
    void fill_triangle(const std::array<std::array<double, 2>, 3>& corners, Color color);

    // save_png writes the picture; throws QuarzelException if the file cannot be written.
    void save_png(const std::string& path) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace demo
}  // namespace lithra
