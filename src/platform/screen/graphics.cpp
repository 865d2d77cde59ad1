#include "platform/screen/graphics.h"

#include <algorithm>
#include <cmath>

#include "numeric/rounding.h"

namespace {

// Products of two walk lengths need more than 64 bits.
__extension__ typedef __int128 Wide;

// End pixels within this bound are walked exactly as given. Beyond it (only
// absurd heights reach it: a trace of 1e30, an infinity) the segment is
// first cut to a square of half that size around the screen, so that the
// walk's integer arithmetic cannot overflow. The walk itself never takes
// more passes than the viewport has columns or rows.
constexpr double kExactBound = 1125899906842624.0;  // 2^50
constexpr double kCutHalfSide = 562949953421312.0;  // 2^49
constexpr double kFarLimit = 1152921504606846976.0;  // 2^60

// The viewport as far as it lies on the screen.
struct Clip {
    long long left = 0, top = 0, right = -1, bottom = -1;
};

Clip drawable_area(const Screen& s)
{
    Clip c;
    if (s.pixels.colour.empty())
        return c;
    const GraphicsState& g = s.graphics;
    c.left = std::max<long long>(g.view_left, 0);
    c.top = std::max<long long>(g.view_top, 0);
    c.right = std::min<long long>(g.view_right, s.pixels.width - 1);
    c.bottom = std::min<long long>(g.view_bottom, s.pixels.height - 1);
    return c;
}

void put(Screen& s, long long x, long long y, uint8_t colour)
{
    s.pixels.colour[static_cast<size_t>(y) * static_cast<size_t>(s.pixels.width) + static_cast<size_t>(x)] = colour;
}

void put_world_pixel(Screen& s, double x, double y, uint8_t colour)
{
    const PixelPosition p = world_to_pixel(s.graphics, x, y);
    const Clip c = drawable_area(s);
    // Written so that a NaN fails every test.
    if (!(p.x >= static_cast<double>(c.left) && p.x <= static_cast<double>(c.right) &&
          p.y >= static_cast<double>(c.top) && p.y <= static_cast<double>(c.bottom)))
        return;
    put(s, static_cast<long long>(p.x), static_cast<long long>(p.y), colour);
}

// Coordinates beyond this (and infinities) are held at it before a cut, so
// that differences of coordinates stay finite.
double tame(double v) { return std::clamp(v, -kFarLimit, kFarLimit); }

// Cohen-Sutherland: cuts the segment to the square |x|, |y| <= h, putting a
// cut end exactly on the edge it crosses; false when the segment misses the
// square.
bool cut_to_square(double& x0, double& y0, double& x1, double& y1, double h)
{
    enum : unsigned { kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };
    const auto code = [h](double x, double y) {
        return (x < -h ? kLeft : 0u) | (x > h ? kRight : 0u) | (y < -h ? kBelow : 0u) | (y > h ? kAbove : 0u);
    };
    for (int cut = 0; cut < 8; ++cut) {
        const unsigned c0 = code(x0, y0), c1 = code(x1, y1);
        if ((c0 | c1) == 0)
            break;
        if ((c0 & c1) != 0)
            return false;
        const bool first = c0 != 0;
        const unsigned c = first ? c0 : c1;
        double x, y;
        if (c & (kAbove | kBelow)) {
            y = (c & kAbove) ? h : -h;
            x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
        } else {
            x = (c & kRight) ? h : -h;
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
        (first ? x0 : x1) = x;
        (first ? y0 : y1) = y;
    }
    if ((code(x0, y0) | code(x1, y1)) != 0)
        return false;
    x0 = round_half_even(x0);
    y0 = round_half_even(y0);
    x1 = round_half_even(x1);
    y1 = round_half_even(y1);
    return true;
}

// The integer walk from (x0, y0) to (x1, y1), both included:
//   dx = |x1-x0|, sx = x0<x1 ? 1 : -1;  dy = -|y1-y0|, sy = y0<y1 ? 1 : -1;  err = dx+dy
//   loop: plot(x0,y0); stop at (x1,y1); e2 = 2 err;
//         if e2 >= dy: err += dy, x0 += sx;  if e2 <= dx: err += dx, y0 += sy
// With a = dx, b = -dy: when a >= b the walk steps x on every pass, and
// after i passes y has moved j(i) = floor((2 b i + a) / (2 a)); when b > a
// it steps y on every pass and x has moved i(j) = floor((2 a j + b) / (2 b)).
// In both cases err = a (1 + j) - b (1 + i). The walk is therefore entered
// at the first pass whose major coordinate lies in the viewport and left
// after the last one: the same pixels, in at most one pass per viewport
// column or row.
void walk(Screen& s, const Clip& c, long long x0, long long y0, long long x1, long long y1, uint8_t colour)
{
    const long long a = x1 >= x0 ? x1 - x0 : x0 - x1;
    const long long b = y1 >= y0 ? y1 - y0 : y0 - y1;
    const long long sx = x0 < x1 ? 1 : -1;
    const long long sy = y0 < y1 ? 1 : -1;
    const bool x_major = a >= b;
    // The passes whose major coordinate is inside the viewport.
    const long long major0 = x_major ? x0 : y0;
    const long long s_major = x_major ? sx : sy;
    const long long lo_edge = x_major ? c.left : c.top;
    const long long hi_edge = x_major ? c.right : c.bottom;
    const long long length = x_major ? a : b;
    long long first = s_major > 0 ? lo_edge - major0 : major0 - hi_edge;
    long long last = s_major > 0 ? hi_edge - major0 : major0 - lo_edge;
    first = std::max(first, 0LL);
    last = std::min(last, length);
    if (first > last)
        return;
    long long i = 0, j = 0;
    if (x_major) {
        i = first;
        j = a == 0 ? 0 : static_cast<long long>((static_cast<Wide>(2 * b) * i + a) / (2 * static_cast<Wide>(a)));
    } else {
        j = first;
        i = static_cast<long long>((static_cast<Wide>(2 * a) * j + b) / (2 * static_cast<Wide>(b)));
    }
    long long err = static_cast<long long>(static_cast<Wide>(a) * (1 + j) - static_cast<Wide>(b) * (1 + i));
    long long x = x0 + sx * i, y = y0 + sy * j;
    for (long long pass = first; pass <= last; ++pass) {
        if (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom)
            put(s, x, y, colour);
        if (x == x1 && y == y1)
            break;
        const long long e2 = 2 * err;
        if (e2 >= -b) {
            err -= b;
            x += sx;
        }
        if (e2 <= a) {
            err += a;
            y += sy;
        }
    }
}

}  // namespace

ModeGeometry mode_geometry(ScreenMode m)
{
    switch (m) {
    case ScreenMode::Graphics640x200:
        return {640, 200, 1, 0};
    case ScreenMode::Graphics640x480:
        return {640, 480, 15, 0};
    case ScreenMode::Text:
        break;
    }
    return {0, 0, 7, 0};
}

void set_screen_mode(Screen& s, ScreenMode m)
{
    const ModeGeometry geo = mode_geometry(m);
    s.mode = m;
    s.text = make_text_grid(mode_text_rows(m), kTextColumns);
    s.caret_row = 0;
    s.caret_col = 0;
    s.pixels = PixelPlane{};
    s.graphics = GraphicsState{};
    if (m == ScreenMode::Text)
        return;
    s.text.fg = geo.foreground;
    s.text.bg = geo.background;
    s.pixels.width = geo.width;
    s.pixels.height = geo.height;
    s.pixels.colour.assign(static_cast<size_t>(geo.width) * static_cast<size_t>(geo.height), 0);
    s.graphics.foreground = geo.foreground;
    s.graphics.background = geo.background;
    set_viewport(s, 0, 0, static_cast<int16_t>(geo.width - 1), static_cast<int16_t>(geo.height - 1));
    // Pixel coordinates: the bottom edge is the last row, the top edge row 0.
    set_world_window(s, 0, geo.height - 1, geo.width - 1, 0);
}

void set_viewport(Screen& s, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    GraphicsState& g = s.graphics;
    g.view_left = left;
    g.view_top = top;
    g.view_right = right;
    g.view_bottom = bottom;
}

void set_world_window(Screen& s, double x0, double y0, double x1, double y1)
{
    GraphicsState& g = s.graphics;
    g.world_x0 = x0;
    g.world_y0 = y0;
    g.world_x1 = x1;
    g.world_y1 = y1;
}

PixelPosition world_to_pixel(const GraphicsState& g, double x, double y)
{
    const double width = static_cast<double>(g.view_right) - static_cast<double>(g.view_left);
    const double height = static_cast<double>(g.view_bottom) - static_cast<double>(g.view_top);
    PixelPosition p;
    p.x = g.view_left + round_half_even((x - g.world_x0) * width / (g.world_x1 - g.world_x0));
    p.y = g.view_top + round_half_even((g.world_y1 - y) * height / (g.world_y1 - g.world_y0));
    return p;
}

void draw_pixel_line(Screen& s, double x0, double y0, double x1, double y1, uint8_t colour)
{
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
        return;
    const Clip c = drawable_area(s);
    if (c.left > c.right || c.top > c.bottom)
        return;
    const auto beyond = [](double v) { return std::fabs(v) > kExactBound; };
    if (beyond(x0) || beyond(y0) || beyond(x1) || beyond(y1)) {
        x0 = tame(x0);
        y0 = tame(y0);
        x1 = tame(x1);
        y1 = tame(y1);
        if (!cut_to_square(x0, y0, x1, y1, kCutHalfSide))
            return;
    }
    walk(s, c, static_cast<long long>(x0), static_cast<long long>(y0), static_cast<long long>(x1),
         static_cast<long long>(y1), colour);
}

void draw_line(Screen& s, double xa, double ya, double xb, double yb)
{
    const PixelPosition a = world_to_pixel(s.graphics, xa, ya);
    const PixelPosition b = world_to_pixel(s.graphics, xb, yb);
    draw_pixel_line(s, a.x, a.y, b.x, b.y, s.graphics.foreground);
}

void set_pixel(Screen& s, double x, double y) { put_world_pixel(s, x, y, s.graphics.foreground); }

void reset_pixel(Screen& s, double x, double y) { put_world_pixel(s, x, y, s.graphics.background); }
