// Drawing on the graphics screens: selecting a mode, the viewport that clips
// every line and pixel, the world window mapped onto it with y growing
// upward, lines between world points and single pixels. Pure computation on
// the Screen; the front end shows the result.
#pragma once

#include <cstdint>

#include "platform/screen/screen.h"

// The pixel size and default colours of a mode.
struct ModeGeometry {
    int16_t width = 0, height = 0;
    uint8_t foreground = 7, background = 0;
};
ModeGeometry mode_geometry(ScreenMode m);

// Selects a mode. A graphics mode starts with every pixel 0, an empty text
// grid of its own size in the mode's default colours (1 on 0 at 640 x 200,
// 15 on 0 at 640 x 480), the whole screen as viewport and a world window of
// pixel coordinates. The text mode discards the pixel plane and starts with
// an empty 80 x 25 grid.
void set_screen_mode(Screen& s, ScreenMode m);

// The pixel rectangle that clips drawing, both corners included.
void set_viewport(Screen& s, int16_t left, int16_t top, int16_t right, int16_t bottom);

// The world coordinates of the viewport's edges: x0 at the left, x1 at the
// right, y0 at the bottom, y1 at the top.
void set_world_window(Screen& s, double x0, double y0, double x1, double y1);

// A world point as a pixel, before any clipping:
//   column = left + N((x - x0) * (right - left) / (x1 - x0))
//   row    = top  + N((y1 - y) * (bottom - top) / (y1 - y0))
// with N the nearest whole number, halves to even, all in double. The
// product is formed before the division: a precomputed scale such as
// 575/560 rounds differently at the exact halves.
struct PixelPosition {
    double x = 0, y = 0;
};
PixelPosition world_to_pixel(const GraphicsState& g, double x, double y);

// A line from one world point to another in the foreground colour, both end
// pixels included; only pixels inside the viewport are set.
void draw_line(Screen& s, double xa, double ya, double xb, double yb);

// The same between two pixels given directly as whole numbers (used by
// draw_line; exposed so that the walk can be checked on its own). NaN ends
// draw nothing.
void draw_pixel_line(Screen& s, double x0, double y0, double x1, double y1, uint8_t colour);

// Sets the pixel of a world point to the foreground colour, or resets it to
// the background colour; nothing happens outside the viewport.
void set_pixel(Screen& s, double x, double y);
void reset_pixel(Screen& s, double x, double y);
