// The screen as a picture, by the cell rule: a cell holding a character
// shows that character's glyph in place of its pixels; every other cell
// shows its pixels. Lit pixels and glyphs are white, the rest black.
//
// The 640 x 200 mode had pixels twice as tall as wide on a 4:3 screen, so
// its picture doubles every pixel row (640 x 400); the 640 x 480 mode is
// shown as it is. The text screen is drawn in 8 x 16 cells.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/console_font.h"
#include "platform/screen/screen.h"

struct ScreenImage {
    int16_t width = 0;
    int16_t height = 0;
    std::vector<uint8_t> grey;     // 0 black, 255 white, row by row from the top
    bool text_left_black = false;  // some cells held characters but no font drew them
};

// Cell height of the picture: 8 in the 640 x 200 mode, 16 otherwise.
int16_t image_cell_height(const Screen& s);

// font: glyphs of the screen's cell size, or nullptr; a missing font or one
// of another size leaves the cells with characters black.
ScreenImage render_screen_image(const Screen& s, const ConsoleFont* font);
