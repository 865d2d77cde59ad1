// The graphics layer: modes, the world-to-pixel mapping, the clipped line
// walk and single pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "platform/screen/graphics.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet lit_pixels(const Screen& s)
{
    PixelSet out;
    for (int y = 0; y < s.pixels.height; ++y)
        for (int x = 0; x < s.pixels.width; ++x)
            if (s.pixels.colour[static_cast<size_t>(y * s.pixels.width + x)] != 0)
                out.insert({x, y});
    return out;
}

// The walk exactly as the line algorithm is stated, one pass per pixel,
// keeping the pixels inside the clip rectangle.
PixelSet literal_walk(long long x0, long long y0, long long x1, long long y1, int l, int t, int r, int b)
{
    PixelSet out;
    const long long dx = std::llabs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const long long dy = -std::llabs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    long long err = dx + dy;
    for (;;) {
        if (x0 >= l && x0 <= r && y0 >= t && y0 <= b)
            out.insert({static_cast<int>(x0), static_cast<int>(y0)});
        if (x0 == x1 && y0 == y1)
            break;
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return out;
}

Screen plot_screen(ScreenMode mode)
{
    Screen s;
    set_screen_mode(s, mode);
    set_viewport(s, 15, 10, 590, mode == ScreenMode::Graphics640x480 ? 330 : 160);
    set_world_window(s, 0, -3, 560, 180);
    return s;
}

TEST(GraphicsMode, SwitchingClearsPixelsAndTextAndSetsTheModeDefaults)
{
    struct Case {
        ScreenMode mode;
        int16_t width, height, rows;
        uint8_t fg;
    };
    for (const Case c : {Case{ScreenMode::Graphics640x200, 640, 200, 25, 1},
                         Case{ScreenMode::Graphics640x480, 640, 480, 30, 15}}) {
        Screen s;
        set_screen_mode(s, ScreenMode::Graphics640x200);
        draw_line(s, 0, 0, 639, 199);
        grid_put_char(s.text, U'x');
        set_screen_mode(s, c.mode);
        EXPECT_EQ(s.pixels.width, c.width);
        EXPECT_EQ(s.pixels.height, c.height);
        EXPECT_TRUE(lit_pixels(s).empty());
        EXPECT_EQ(s.text.rows, c.rows);
        EXPECT_EQ(s.text.cols, 80);
        EXPECT_EQ(grid_cell(s.text, 1, 1).ch, U' ');
        EXPECT_EQ(s.text.fg, c.fg);
        EXPECT_EQ(s.text.bg, 0);
        EXPECT_EQ(s.graphics.foreground, c.fg);
        // Until a window is set, world coordinates are pixel coordinates.
        draw_line(s, 3, 4, 3, 4);
        EXPECT_EQ(lit_pixels(s), (PixelSet{{3, 4}}));
    }
    Screen s;
    set_screen_mode(s, ScreenMode::Graphics640x480);
    set_screen_mode(s, ScreenMode::Text);
    EXPECT_TRUE(s.pixels.colour.empty());
    EXPECT_EQ(s.text.rows, 25);
}

TEST(GraphicsMapping, WorldPointsOfThePlotMapToTheirPixels)
{
    const Screen lo = plot_screen(ScreenMode::Graphics640x200);
    const Screen hi = plot_screen(ScreenMode::Graphics640x480);
    struct Case {
        const Screen* s;
        double x, y, px, py;
    } cases[] = {
        {&lo, 0, 0, 15, 158},      // 180 * 150 / 183 = 147.54 rows below the top
        {&lo, 560, 180, 590, 10},
        {&lo, 560, -3, 590, 160},
        {&lo, 0, 100, 15, 76},     // 80 * 150 / 183 = 65.57
        {&lo, 0, 25, 15, 137},     // 155 * 150 / 183 = 127.05
        {&hi, 0, 0, 15, 325},      // 180 * 320 / 183 = 314.75
        {&hi, 0, 100, 15, 150},    // 80 * 320 / 183 = 139.89
        // x * 575 / 560 is exactly k + 1/2 for these columns; the half goes
        // to the even neighbour: 57.5, 172.5, 287.5, 402.5, 517.5.
        {&lo, 56, 0, 15 + 58, 158},
        {&lo, 168, 0, 15 + 172, 158},
        {&lo, 280, 0, 15 + 288, 158},
        {&lo, 392, 0, 15 + 402, 158},
        {&lo, 504, 0, 15 + 518, 158},
    };
    for (const Case& c : cases) {
        const PixelPosition p = world_to_pixel(c.s->graphics, c.x, c.y);
        EXPECT_EQ(p.x, c.px) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.py) << c.x << "," << c.y;
    }
}

TEST(GraphicsLine, EntersAndLeavesTheViewportOnTheSamePixelsAsTheFullWalk)
{
    // Random segments around and through a small viewport, short and long,
    // every octant: the clipped walk sets exactly the pixels the full walk
    // sets inside the viewport.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> near(-40, 120);
    std::uniform_int_distribution<int> far(-5000, 5000);
    const int l = 20, t = 30, r = 70, b = 60;
    for (int k = 0; k < 3000; ++k) {
        auto& d = (k % 3 == 0) ? far : near;
        const int x0 = d(rng), y0 = d(rng), x1 = near(rng), y1 = near(rng);
        Screen s;
        set_screen_mode(s, ScreenMode::Graphics640x200);
        set_viewport(s, l, t, r, b);
        draw_pixel_line(s, x0, y0, x1, y1, 1);
        ASSERT_EQ(lit_pixels(s), literal_walk(x0, y0, x1, y1, l, t, r, b))
            << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
    }
}

TEST(GraphicsLine, ASteepWalkAndASinglePoint)
{
    Screen s;
    set_screen_mode(s, ScreenMode::Graphics640x200);
    draw_pixel_line(s, 0, 0, 2, 5, 1);
    EXPECT_EQ(lit_pixels(s), (PixelSet{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}));
    set_screen_mode(s, ScreenMode::Graphics640x200);
    draw_pixel_line(s, 7, 9, 7, 9, 1);
    EXPECT_EQ(lit_pixels(s), (PixelSet{{7, 9}}));
}

TEST(GraphicsLine, LinesFarOutsideTheScreenEndQuicklyWithTheirVisiblePixels)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto start = std::chrono::steady_clock::now();

    // Straight up from the axis to an absurd height: the whole column of the
    // viewport above the axis.
    Screen up = plot_screen(ScreenMode::Graphics640x200);
    draw_line(up, 0, 0, 0, 1e30);
    PixelSet column;
    for (int y = 10; y <= 158; ++y)
        column.insert({15, y});
    EXPECT_EQ(lit_pixels(up), column);
    Screen up_inf = plot_screen(ScreenMode::Graphics640x200);
    draw_line(up_inf, 0, 0, 0, inf);
    EXPECT_EQ(lit_pixels(up_inf), column);

    // A long but finite segment (ten million pixel rows) is walked exactly:
    // the same pixels as the full walk.
    Screen tall;
    set_screen_mode(tall, ScreenMode::Graphics640x200);
    draw_pixel_line(tall, 3, 150, 5000, -10000000, 1);
    EXPECT_EQ(lit_pixels(tall), literal_walk(3, 150, 5000, -10000000, 0, 0, 639, 199));

    // Both ends far away on either side, and undefined ends.
    Screen across = plot_screen(ScreenMode::Graphics640x200);
    draw_line(across, -1e300, 90, 1e300, 90);
    EXPECT_EQ(lit_pixels(across).size(), 576u);
    Screen none = plot_screen(ScreenMode::Graphics640x200);
    draw_line(none, 0, 0, nan, 5);
    draw_line(none, -inf, 1e30, inf, 1e30);
    EXPECT_TRUE(lit_pixels(none).empty());

    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
}

TEST(GraphicsPixel, SetAndResetAtAWorldPointInsideTheViewportOnly)
{
    Screen s = plot_screen(ScreenMode::Graphics640x200);
    set_pixel(s, 100, 50);
    const PixelPosition p = world_to_pixel(s.graphics, 100, 50);
    EXPECT_EQ(lit_pixels(s), (PixelSet{{static_cast<int>(p.x), static_cast<int>(p.y)}}));
    reset_pixel(s, 100, 50);
    EXPECT_TRUE(lit_pixels(s).empty());
    // Above the window's top (y 180), left of x 0, undefined: nothing.
    set_pixel(s, 100, 181);
    set_pixel(s, -1, 50);
    set_pixel(s, std::nan(""), 50);
    EXPECT_TRUE(lit_pixels(s).empty());
}

}  // namespace
