#include "demo/picture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/basic/crc32.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace demo {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((value >> shift) & 0xFF);
}

void put_chunk(std::ofstream& file, const char* type,
               const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk;
    put_u32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    put_u32(chunk,
            crc32({reinterpret_cast<const char*>(chunk.data()) + 4, chunk.size() - 4}));
    file.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
}

// zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t offset = 0;
    do {
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - offset);
        const bool last = offset + size == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(size & 0xFF);
        out.push_back(size >> 8);
        out.push_back(~size & 0xFF);
        out.push_back((~size >> 8) & 0xFF);
        out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + size);
        offset += size;
    } while (offset < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, (b << 16) | a);
    return out;
}

}  // namespace

Color color_map(double t) {
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
    // Piecewise-linear ramp through dark blue, teal, green and yellow.
    static const std::array<std::array<double, 3>, 5> stops{{{{68, 1, 84}},
                                                             {{59, 82, 139}},
                                                             {{33, 145, 140}},
                                                             {{94, 201, 98}},
                                                             {{253, 231, 37}}}};
    const double position = t * (stops.size() - 1);
    const auto low =
        std::min<std::size_t>(static_cast<std::size_t>(position), stops.size() - 2);
    const double fraction = position - low;
    Color color;
    for (int c = 0; c < 3; ++c) {
        color[c] = static_cast<std::uint8_t>(
            std::lround(stops[low][c] + fraction * (stops[low + 1][c] - stops[low][c])));
    }
    return color;
}

Picture::Picture(int width, int height, Color background)
    : width_(width), height_(height), pixels_(3 * std::size_t(width) * height) {
    for (std::size_t i = 0; i < pixels_.size(); i += 3) {
        std::copy(background.begin(), background.end(), pixels_.begin() + i);
    }
}

void Picture::set_pixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    std::copy(color.begin(), color.end(),
              pixels_.begin() + 3 * (std::size_t(y) * width_ + x));
}

void Picture::fill_rectangle(int x0, int y0, int x1, int y1, Color color) {
    for (int y = std::max(0, std::min(y0, y1));
         y <= std::min(height_ - 1, std::max(y0, y1)); ++y) {
        for (int x = std::max(0, std::min(x0, x1));
             x <= std::min(width_ - 1, std::max(x0, x1)); ++x) {
            set_pixel(x, y, color);
        }
    }
}

void Picture::draw_line(double x0, double y0, double x1, double y1, Color color,
                        int thickness) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int nb_steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    for (int s = 0; s <= nb_steps; ++s) {
        const double t = double(s) / nb_steps;
        const double x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
        if (thickness <= 1) {
            set_pixel(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                      color);
        } else {
            draw_disk(x, y, thickness / 2.0, color);
        }
    }
}

void Picture::draw_disk(double x, double y, double radius, Color color) {
    for (int py = static_cast<int>(std::floor(y - radius));
         py <= static_cast<int>(std::ceil(y + radius)); ++py) {
        for (int px = static_cast<int>(std::floor(x - radius));
             px <= static_cast<int>(std::ceil(x + radius)); ++px) {
            if ((px - x) * (px - x) + (py - y) * (py - y) <= radius * radius) {
                set_pixel(px, py, color);
            }
        }
    }
}

void Picture::fill_triangle(const std::array<std::array<double, 2>, 3>& corners,
                            Color color) {
    double low_x = 1e300, high_x = -1e300, low_y = 1e300, high_y = -1e300;
    for (const auto& c : corners) {
        low_x = std::min(low_x, c[0]);
        high_x = std::max(high_x, c[0]);
        low_y = std::min(low_y, c[1]);
        high_y = std::max(high_y, c[1]);
    }
    const auto edge = [](const std::array<double, 2>& a, const std::array<double, 2>& b,
                         double x, double y) {
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    };
    for (int y = std::max(0, int(std::floor(low_y)));
         y <= std::min(height_ - 1, int(high_y)); ++y) {
        for (int x = std::max(0, int(std::floor(low_x)));
             x <= std::min(width_ - 1, int(high_x)); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double e0 = edge(corners[0], corners[1], px, py);
            const double e1 = edge(corners[1], corners[2], px, py);
            const double e2 = edge(corners[2], corners[0], px, py);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) {
                set_pixel(x, y, color);
            }
        }
    }
}

void Picture::save_png(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    if (!file) {
        throw QuarzelException("[Picture::save_png] Cannot open \"", path,
                               "\" for writing.");
    }
    static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    file.write(reinterpret_cast<const char*>(signature), 8);
    std::vector<std::uint8_t> header;
    put_u32(header, width_);
    put_u32(header, height_);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    put_chunk(file, "IHDR", header);
    std::vector<std::uint8_t> raw;
    raw.reserve(pixels_.size() + height_);
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = pixels_.begin() + 3 * std::size_t(y) * width_;
        raw.insert(raw.end(), row, row + 3 * width_);
    }
    put_chunk(file, "IDAT", zlib_stored(raw));
    put_chunk(file, "IEND", {});
    if (!file) {
        throw QuarzelException("[Picture::save_png] Cannot write \"", path, "\".");
    }
}

}  // namespace demo
}  // namespace lithra
