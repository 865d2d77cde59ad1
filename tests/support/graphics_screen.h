// A blank screen in a graphics mode, built by hand, and a way to light its
// pixels, for tests that look at how a graphics screen is shown.
#pragma once

#include <string_view>

#include "platform/screen/screen.h"

inline Screen blank_graphics_screen(ScreenMode mode)
{
    Screen s;
    s.mode = mode;
    s.text = make_text_grid(mode_text_rows(mode), kTextColumns);
    s.pixels.width = 640;
    s.pixels.height = mode == ScreenMode::Graphics640x480 ? 480 : 200;
    s.pixels.colour.assign(static_cast<size_t>(s.pixels.width) * static_cast<size_t>(s.pixels.height), 0);
    return s;
}

inline void light(Screen& s, int x, int y, uint8_t colour = 1)
{
    s.pixels.colour[static_cast<size_t>(y) * static_cast<size_t>(s.pixels.width) + static_cast<size_t>(x)] = colour;
}

inline void put_text(Screen& s, int16_t row, int16_t col, std::string_view text, uint8_t fg = 1)
{
    for (char ch : text)
        grid_cell(s.text, row, col++) = Cell{static_cast<char32_t>(ch), fg, 0};
}
