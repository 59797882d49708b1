/*
 * Draws 2D plots with cairo. A Picture records each drawing call as a closure over its private
 * Impl, and save replays them all, first into a PNG image and then into an SVG file. Impl holds
 * the axes and plot size fixed at construction, the colour bar range, the legend entries and the
 * notes; px and py map data coordinates to canvas units when the closures run. Raster and
 * field-point colours are computed through field_color when the drawing call is made, so
 * set_color_bar must come first to affect them. nice_ticks places the ticks of both axes and the
 * bar, and color_map supplies the ramp.
 */
#include "demo/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <absl/strings/str_format.h>
#include <cairo-svg.h>
#include <cairo.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace demo {
namespace {

constexpr char FONT[] = "DejaVu Sans";
// Margins in canvas units around the plot: BAR replaces RIGHT when a colour bar is shown, and each
// note adds NOTE below the plot.
constexpr double LEFT = 100, TOP = 48, BOTTOM = 62, RIGHT = 30, BAR = 150, NOTE = 20;

// Tick values plus the number of decimals that prints every one of them alike.
struct Ticks {
    std::vector<double> values;
    int decimals;
};

// nice_ticks: round values (1, 2, 2.5 or 5 times a power of ten apart) inside
// [low, high], about `wanted` of them.
Ticks nice_ticks(double low, double high, int wanted) {
    Ticks ticks{{}, 0};
    // Also returns no ticks when a bound is NaN, since the comparison is then false.
    if (!(high > low))
        return ticks;
    // Example: 0 to 1000 with 8 wanted gives raw = 125 and power = 100; 100 is below raw, so step
    // = 200 and the ticks are 0, 200, ..., 1000.
    const double raw = (high - low) / std::max(wanted, 2);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    // 10 ends the list so a step is always found, even when raw is just under the next power of
    // ten.
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw)
            break;
    }
    // Enough decimals to write the step exactly (2.5 x 10^k needs one more).
    ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    // Example: step 0.25 gives 1 decimal from the logarithm; scaled = 2.5 is not whole, so 2
    // decimals are used.
    const double scaled = step * std::pow(10.0, ticks.decimals);
    if (std::abs(scaled - std::round(scaled)) > 1e-6 * scaled)
        ++ticks.decimals;
    // Starts at the first multiple of step at or above low; the tiny tolerance keeps high itself
    // when accumulated rounding lands just above it.
    for (double value = std::ceil(low / step) * step; value <= high + step * 1e-9;
         value += step) {
        // Values within rounding of zero become exactly 0, so no label prints as -0.
        ticks.values.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

std::string label_of(double value, int decimals) {
    // The * in the format takes the precision from decimals.
    return absl::StrFormat("%.*f", decimals, value);
}

void set_color(cairo_t* cr, const Color& color, double alpha = 1) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
}

void set_font(cairo_t* cr, double size, bool bold = false) {
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// text draws `text` with its anchor at (x, y): ax and ay in [0, 1] pick the
// anchor inside the text's box (0, 0 top-left; 0.5, 0.5 centre).
void text(cairo_t* cr, const std::string& text, double x, double y, double ax, double ay,
          double angle = 0) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    // The bearings offset the text so that point (ax, ay) of its ink box, not its baseline origin,
    // lands on (x, y); rotation turns about that anchor, and save and restore undo the transform.
    cairo_move_to(cr, -extents.x_bearing - ax * extents.width,
                  -extents.y_bearing - ay * extents.height);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// Lets unique_ptr and shared_ptr release cairo surfaces.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

}  // namespace

Color color_map(double t) {
    // Control points of a dark-blue, teal, green, yellow ramp, interpolated
    // linearly: lightness grows steadily, so the order reads in grey too.
    static const Color stops[] = {{0.267, 0.005, 0.329}, {0.283, 0.141, 0.458},
                                  {0.254, 0.265, 0.530}, {0.207, 0.372, 0.553},
                                  {0.164, 0.471, 0.558}, {0.128, 0.567, 0.551},
                                  {0.135, 0.659, 0.518}, {0.267, 0.749, 0.441},
                                  {0.478, 0.821, 0.318}, {0.741, 0.873, 0.150},
                                  {0.993, 0.906, 0.144}};
    // last = 10, the index of the final stop.
    constexpr int last = sizeof(stops) / sizeof(stops[0]) - 1;
    // Example: t = 0.55 gives x = 5.5, i = 5, s = 0.5, halfway between stops 5 and 6; NaN and
    // infinities map to the first stop.
    const double x = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * last;
    // t = 1 gives x = 10, so i is held at 9 with s = 1, keeping stops[i + 1] in range.
    const int i = std::min(static_cast<int>(x), last - 1);
    const double s = x - i;
    return {stops[i].red + s * (stops[i + 1].red - stops[i].red),
            stops[i].green + s * (stops[i + 1].green - stops[i].green),
            stops[i].blue + s * (stops[i + 1].blue - stops[i].blue)};
}

struct Picture::Impl {
    struct LegendEntry {
        std::string label;
        // kind selects how render_legend draws the sample; field_point shows three discs of the
        // ramp and ignores color.
        enum { line, point, field_point, area } kind;
        Color color;
        double size;  // line width or marker radius
        bool dashed;
    };

    std::string title;
    Axis x, y;
    int width, height;
    bool has_bar = false;
    std::string bar_label;
    double low = 0, high = 1;
    bool reversed = false;
    // Closures appended by the drawing methods and replayed in call order by render, so later
    // calls paint over earlier ones.
    std::vector<std::function<void(cairo_t*)>> drawings;
    std::vector<LegendEntry> legend;
    std::vector<std::string> notes;

    // Maps x.min to LEFT and x.max to LEFT + width; with 0..1000 on 1000 units, 500 maps to 600.
    double px(double value) const { return LEFT + (value - x.min) / (x.max - x.min) * width; }
    // Canvas y grows downwards, so y.max maps to TOP and y.min to TOP + height.
    double py(double value) const { return TOP + (y.max - value) / (y.max - y.min) * height; }
    double total_width() const { return LEFT + width + (has_bar ? BAR : RIGHT); }
    double total_height() const { return TOP + height + BOTTOM + NOTE * notes.size(); }

    // Entries without a label are not shown, and only the first entry with a given label is kept,
    // so several calls sharing a label add one legend row.
    void add_legend(const LegendEntry& entry) {
        if (entry.label.empty())
            return;
        for (const auto& existing : legend) {
            if (existing.label == entry.label)
                return;
        }
        legend.push_back(entry);
    }

    // Paints the page white and the plot area grey; drawings are clipped to the plot and each runs
    // between save and restore, so its line width, dash or transform does not reach the next.
    // Axes, bar, legend, title and notes are drawn after the clip is lifted, on top.
    void render(cairo_t* cr) const {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The plot, clipped to its area.
        cairo_save(cr);
        cairo_rectangle(cr, LEFT, TOP, width, height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_paint(cr);
        for (const auto& drawing : drawings) {
            cairo_save(cr);
            drawing(cr);
            cairo_restore(cr);
        }
        cairo_restore(cr);
        render_axes(cr);
        if (has_bar)
            render_bar(cr);
        render_legend(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        set_font(cr, 17, true);
        text(cr, title, LEFT + width / 2.0, TOP / 2.0, 0.5, 0.5);
        set_font(cr, 12);
        for (std::size_t n = 0; n < notes.size(); ++n)
            text(cr, notes[n], LEFT, TOP + height + BOTTOM + NOTE * (n + 0.5), 0, 0.5);
    }

    void render_axes(cairo_t* cr) const {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        // Half-unit offsets put 1-unit lines on pixel centres so they render sharp; ticks and grid
        // lines do the same by rounding and adding 0.5.
        cairo_rectangle(cr, LEFT + 0.5, TOP + 0.5, width - 1, height - 1);
        cairo_stroke(cr);
        set_font(cr, 12);
        // About one x tick per 120 units and one y tick per 80, with at least 2 wanted.
        const auto x_ticks = nice_ticks(x.min, x.max, std::max(2, width / 120));
        for (const double value : x_ticks.values) {
            const double p = std::round(px(value)) + 0.5;
            cairo_move_to(cr, p, TOP + height);
            cairo_line_to(cr, p, TOP + height + 5);
            cairo_stroke(cr);
            text(cr, label_of(value, x_ticks.decimals), p, TOP + height + 8, 0.5, 0);
        }
        const auto y_ticks = nice_ticks(y.min, y.max, std::max(2, height / 80));
        for (const double value : y_ticks.values) {
            const double p = std::round(py(value)) + 0.5;
            cairo_move_to(cr, LEFT - 5, p);
            cairo_line_to(cr, LEFT, p);
            cairo_stroke(cr);
            text(cr, label_of(value, y_ticks.decimals), LEFT - 8, p, 1, 0.5);
        }
        // Faint grid lines over the plot, to read coordinates off it.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
        const double dash = 3;
        // A single 3-unit entry gives equal dashes and gaps; it is cleared after the stroke so
        // later strokes are solid.
        cairo_set_dash(cr, &dash, 1, 0);
        // All grid lines go into one path, stroked once.
        for (const double value : x_ticks.values) {
            const double p = std::round(px(value)) + 0.5;
            cairo_move_to(cr, p, TOP);
            cairo_line_to(cr, p, TOP + height);
        }
        for (const double value : y_ticks.values) {
            const double p = std::round(py(value)) + 0.5;
            cairo_move_to(cr, LEFT, p);
            cairo_line_to(cr, LEFT + width, p);
        }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        set_font(cr, 14);
        text(cr, x.label, LEFT + width / 2.0, TOP + height + 32, 0.5, 0);
        // The y label is turned a quarter turn anticlockwise to read bottom to top.
        text(cr, y.label, 18, TOP + height / 2.0, 0.5, 0.5, -M_PI / 2);
    }

    void render_bar(cairo_t* cr) const {
        const double left = LEFT + width + 22, bar_width = 20;
        const int steps = 256;
        // 256 strips from bottom (t near 0) to top; with reversed the ramp runs from top to
        // bottom.
        for (int s = 0; s < steps; ++s) {
            const double t = (s + 0.5) / steps;
            set_color(cr, color_map(reversed ? 1 - t : t));
            const double top = TOP + height * (1 - double(s + 1) / steps);
            // Each strip is 0.6 taller than its share so neighbours overlap and no seams show.
            cairo_rectangle(cr, left, top, bar_width, height / double(steps) + 0.6);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, left + 0.5, TOP + 0.5, bar_width, height - 1);
        cairo_stroke(cr);
        set_font(cr, 12);
        // min and max give nice_ticks an increasing range; set_color_bar already keeps high above
        // low.
        const auto ticks = nice_ticks(std::min(low, high), std::max(low, high),
                                      std::max(2, height / 70));
        double widest = 0;
        for (const double value : ticks.values) {
            // Places each tick as the strips are placed: low at the bottom, high at the top,
            // flipped when reversed; with -350..150, value 100 gives t = 0.9.
            const double t = (value - low) / (high - low);
            const double p = std::round(TOP + height * (reversed ? t : 1 - t)) + 0.5;
            cairo_move_to(cr, left + bar_width, p);
            cairo_line_to(cr, left + bar_width + 5, p);
            cairo_stroke(cr);
            const std::string label = label_of(value, ticks.decimals);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, label.c_str(), &extents);
            widest = std::max(widest, extents.width);
            text(cr, label, left + bar_width + 8, p, 0, 0.5);
        }
        set_font(cr, 14);
        // The bar label goes right of the widest tick label, so it never overlaps the tick text.
        text(cr, bar_label, left + bar_width + 16 + widest, TOP + height / 2.0, 0.5, 0,
             -M_PI / 2);
    }

    void render_legend(cairo_t* cr) const {
        if (legend.empty())
            return;
        set_font(cr, 12);
        double widest = 0;
        for (const auto& entry : legend) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, entry.label.c_str(), &extents);
            widest = std::max(widest, extents.width);
        }
        const double row = 20, sample = 34;
        // The box fits the widest label plus the 34-unit sample and margins, with one 20-unit row
        // per entry, and sits in the plot's top-right corner.
        const double box_width = sample + widest + 22, box_height = row * legend.size() + 10;
        const double left = LEFT + width - box_width - 8, top = TOP + 8;
        cairo_rectangle(cr, left, top, box_width, box_height);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        for (std::size_t n = 0; n < legend.size(); ++n) {
            const auto& entry = legend[n];
            const double middle = top + 5 + row * (n + 0.5);
            const double centre = left + 6 + sample / 2;
            // A channel sum above 2.4 marks a near-white colour, e.g. white lines (sum 3), which
            // would vanish on the white box.
            if (entry.color.red + entry.color.green + entry.color.blue > 2.4 &&
                (entry.kind == LegendEntry::line || entry.kind == LegendEntry::point)) {
                // A light sample on a grey ground, to be seen.
                cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
                cairo_rectangle(cr, left + 3, middle - 5, sample + 6, 10);
                cairo_fill(cr);
            }
            switch (entry.kind) {
            case LegendEntry::line: {
                set_color(cr, entry.color);
                cairo_set_line_width(cr, entry.size);
                const double dash = 6;
                // A dash count of 1 or 0 turns dashing on or off; dashing is cleared after the
                // stroke.
                cairo_set_dash(cr, &dash, entry.dashed ? 1 : 0, 0);
                cairo_move_to(cr, left + 6, middle);
                cairo_line_to(cr, left + 6 + sample, middle);
                cairo_stroke(cr);
                cairo_set_dash(cr, nullptr, 0, 0);
                break;
            }
            case LegendEntry::point:
                set_color(cr, entry.color);
                // The radius is at least 2.5 so a small marker still shows.
                cairo_arc(cr, centre, middle, std::max(entry.size, 2.5), 0, 2 * M_PI);
                cairo_fill(cr);
                break;
            case LegendEntry::area:
                set_color(cr, entry.color);
                cairo_rectangle(cr, left + 6.5, middle - 5.5, sample, 11);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                break;
            case LegendEntry::field_point:
                for (int k = 0; k < 3; ++k) {
                    // Three discs at ramp positions 0.1, 0.5 and 0.9 stand for a value-coloured
                    // set.
                    set_color(cr, color_map(0.1 + 0.4 * k));
                    cairo_arc(cr, centre + (k - 1) * 10, middle, std::max(entry.size, 3.0),
                              0, 2 * M_PI);
                    cairo_fill_preserve(cr);
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    cairo_set_line_width(cr, 0.8);
                    cairo_stroke(cr);
                }
                break;
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            text(cr, entry.label, left + 14 + sample, middle, 0, 0.5);
        }
    }
};

Picture::Picture(std::string title, Axis x, Axis y, int plot_width, int plot_height)
    : impl_(std::make_unique<Impl>()) {
    // The negated comparisons also reject NaN bounds; an empty axis would make px and py divide by
    // zero.
    if (!(x.max > x.min) || !(y.max > y.min) || plot_width <= 0 || plot_height <= 0) {
        throw QuarzelException("[Picture::Picture] The axes or the plot size are empty.");
    }
    impl_->title = std::move(title);
    impl_->x = std::move(x);
    impl_->y = std::move(y);
    impl_->width = plot_width;
    impl_->height = plot_height;
}

Picture::~Picture() = default;

int Picture::plot_height_for_equal_scale(const Axis& x, const Axis& y, int plot_width) {
    // Height giving y the same units per canvas unit as x, e.g. width 1000 for 0..1000 by 0..400
    // gives 400.
    return static_cast<int>(std::lround(plot_width * (y.max - y.min) / (x.max - x.min)));
}

void Picture::set_color_bar(std::string label, double low, double high, bool reversed) {
    impl_->has_bar = true;
    impl_->bar_label = std::move(label);
    impl_->low = low;
    // A high at or below low becomes low + 1, so field_color never divides by zero or by a
    // negative span.
    impl_->high = high > low ? high : low + 1;
    impl_->reversed = reversed;
}

Color Picture::field_color(double value) const {
    // Maps low to the ramp's start and high to its end, with values outside clamped by color_map;
    // it reads the bar range at call time, not at render time.
    return color_map((value - impl_->low) / (impl_->high - impl_->low));
}

void Picture::draw_raster(const XY& min, const XY& max, int columns, int rows,
                          const std::vector<double>& values) {
    // values holds rows * columns numbers row by row, row 0 being the bottom row of the raster.
    if (columns <= 0 || rows <= 0 || values.size() != std::size_t(columns) * rows) {
        throw QuarzelException("[Picture::draw_raster] The values do not fill the raster.");
    }
    std::shared_ptr<cairo_surface_t> image{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows), SurfaceDeleter{}};
    // cairo needs a flush before its pixel data is written directly and mark_dirty afterwards, so
    // that it sees the new pixels.
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (int r = 0; r < rows; ++r) {
        // Image lines run top down, so value row r goes to line rows - 1 - r and row 0 ends up at
        // the bottom.
        auto* line = reinterpret_cast<std::uint32_t*>(data + (rows - 1 - r) * stride);
        for (int c = 0; c < columns; ++c) {
            const double value = values[r * columns + c];
            if (std::isnan(value)) {
                // Zero is a fully transparent pixel, so NaN cells show the grey plot background.
                line[c] = 0;
                continue;
            }
            const Color color = field_color(value);
            const auto channel = [](double v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            // ARGB32 keeps alpha in the top byte; with alpha 255 the premultiplied form equals the
            // plain colour, and channel maps 0.5 to 128.
            line[c] = 0xff000000u | channel(color.red) << 16 | channel(color.green) << 8 |
                      channel(color.blue);
        }
    }
    cairo_surface_mark_dirty(image.get());
    const Impl* impl = impl_.get();
    // The closure holds a shared_ptr to the image, so the pixels live as long as the drawing; impl
    // is a raw pointer to this Picture's Impl.
    impl_->drawings.push_back([impl, image, min, max, columns, rows](cairo_t* cr) {
        const double left = impl->px(min[0]), top = impl->py(max[1]);
        cairo_translate(cr, left, top);
        // Scales the image so each pixel becomes one raster cell and the whole image spans
        // min..max in data units.
        cairo_scale(cr, (impl->px(max[0]) - left) / columns,
                    (impl->py(min[1]) - top) / rows);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        // Nearest filtering keeps cells as sharp blocks instead of blending neighbours.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    });
}

void Picture::fill_triangle(const std::array<XY, 3>& corners, Color color) {
    const Impl* impl = impl_.get();
    impl_->drawings.push_back([impl, corners, color](cairo_t* cr) {
        for (int k = 0; k < 3; ++k) {
            // With no current point the first cairo_line_to acts as a move_to, so three calls make
            // the triangle's path.
            cairo_line_to(cr, impl->px(corners[k][0]), impl->py(corners[k][1]));
        }
        cairo_close_path(cr);
        set_color(cr, color);
        // A hairline of the same colour hides the seams between triangles.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.6);
        cairo_stroke(cr);
    });
}

void Picture::fill_rectangle(const XY& min, const XY& max, Color color, Color outline,
                             const std::string& legend) {
    const Impl* impl = impl_.get();
    impl_->drawings.push_back([impl, min, max, color, outline](cairo_t* cr) {
        const double left = impl->px(min[0]), top = impl->py(max[1]);
        cairo_rectangle(cr, left, top, impl->px(max[0]) - left, impl->py(min[1]) - top);
        set_color(cr, color);
        cairo_fill_preserve(cr);
        set_color(cr, outline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    impl_->add_legend({legend, Impl::LegendEntry::area, color, 0, false});
}

void Picture::draw_lines(const std::vector<XY>& points, Color color, double width,
                         bool dashed, bool segments, const std::string& legend) {
    const Impl* impl = impl_.get();
    impl_->drawings.push_back([impl, points, color, width, dashed, segments](cairo_t* cr) {
        for (std::size_t n = 0; n < points.size(); ++n) {
            const double x = impl->px(points[n][0]), y = impl->py(points[n][1]);
            // With segments, points are taken in pairs and each even index starts a new piece
            // (0-1, 2-3, ...); otherwise one polyline joins every point.
            if (n == 0 || (segments && n % 2 == 0)) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        set_color(cr, color);
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Dash length grows with the width, e.g. width 2 gives 9-unit dashes and gaps.
        const double dash = 3 * width + 3;
        cairo_set_dash(cr, &dash, dashed ? 1 : 0, 0);
        cairo_stroke(cr);
    });
    impl_->add_legend({legend, Impl::LegendEntry::line, color, width, dashed});
}

void Picture::draw_points(const std::vector<XY>& points, Color color, double radius,
                          const std::string& legend) {
    const Impl* impl = impl_.get();
    impl_->drawings.push_back([impl, points, color, radius](cairo_t* cr) {
        set_color(cr, color);
        for (const auto& point : points) {
            // A new sub-path per disc keeps the arcs from being joined by straight lines; all
            // discs are filled at once.
            cairo_new_sub_path(cr);
            cairo_arc(cr, impl->px(point[0]), impl->py(point[1]), radius, 0, 2 * M_PI);
        }
        cairo_fill(cr);
    });
    impl_->add_legend({legend, Impl::LegendEntry::point, color, radius, false});
}

void Picture::draw_field_points(const std::vector<XY>& points,
                                const std::vector<double>& values, double radius,
                                const std::string& legend) {
    std::vector<Color> colors;
    // Colours are fixed now from the current bar range, so a later set_color_bar does not change
    // them.
    for (const double value : values)
        colors.push_back(field_color(value));
    const Impl* impl = impl_.get();
    impl_->drawings.push_back([impl, points, colors, radius](cairo_t* cr) {
        cairo_set_line_width(cr, 0.6);
        for (std::size_t n = 0; n < points.size(); ++n) {
            // Each disc gets its own path, filled with its colour and then outlined in black.
            cairo_new_path(cr);
            cairo_arc(cr, impl->px(points[n][0]), impl->py(points[n][1]), radius, 0,
                      2 * M_PI);
            set_color(cr, colors[n]);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
    });
    impl_->add_legend({legend, Impl::LegendEntry::field_point, {0, 0, 0}, radius, false});
}

void Picture::add_note(std::string text) {
    impl_->notes.push_back(std::move(text));
}

// Renders twice, into an RGB24 image written as stem.png and then into stem.svg, with sizes
// rounded up to whole units; a failed PNG write throws before the SVG is made. Returns both file
// names.
std::vector<std::string> Picture::save(const std::string& stem) const {
    const std::string png = stem + ".png", svg = stem + ".svg";
    const int width = static_cast<int>(std::ceil(impl_->total_width()));
    const int height = static_cast<int>(std::ceil(impl_->total_height()));
    {
        std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface{
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)};
        cairo_t* cr = cairo_create(surface.get());
        impl_->render(cr);
        cairo_destroy(cr);
        if (cairo_surface_write_to_png(surface.get(), png.c_str()) != CAIRO_STATUS_SUCCESS) {
            throw QuarzelException("[Picture::save] Cannot write \"", png, "\".");
        }
    }
    {
        std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface{
            cairo_svg_surface_create(svg.c_str(), width, height)};
        cairo_t* cr = cairo_create(surface.get());
        impl_->render(cr);
        cairo_destroy(cr);
        // The SVG file is only complete once the surface is finished, so the status is checked
        // after that.
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            throw QuarzelException("[Picture::save] Cannot write \"", svg, "\".");
        }
    }
    return {png, svg};
}

}  // namespace demo
}  // namespace lithra
