// What one cell of a screen shows, by one rule everywhere the screen is
// shown (terminal, transcript, image): a cell that holds a character other
// than a blank shows that character; every other cell shows its pixels.
//
// As text, a cell's pixels become one braille character of 2 x 4 dots: the
// cell is cut into 2 columns of 4 pixels and 4 rows of 2 pixels (8 x 8
// cells) or of 4 pixels (8 x 16 cells), and a dot is lit when any pixel of
// its block is lit. A cell with no lit pixel is a blank. Where braille
// cannot be shown, plain ASCII marks stand in for it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen/screen.h"

// Pixel size of a character cell in the screen's mode: 8 x 8 or 8 x 16.
int16_t cell_pixel_height(const Screen& s);
constexpr int16_t kCellPixelWidth = 8;

bool pixel_lit(const Screen& s, int x, int y);

// The eight dot bits of a cell (row, col counted from 1), in the order of
// the Unicode braille block: left column top to bottom 0x01 0x02 0x04 0x40,
// right column 0x08 0x10 0x20 0x80.
uint8_t cell_dots(const Screen& s, int16_t row, int16_t col);

// The character a cell shows: its own, or its pixels as braille (U+2800 +
// the dot bits), or a blank.
char32_t cell_character(const Screen& s, int16_t row, int16_t col);
// The same with ASCII marks for the pixels: ' when only the upper half is
// lit, . for only the lower half, : for both halves, a blank for none.
char ascii_cell_character(const Screen& s, int16_t row, int16_t col);

// The whole screen as UTF-8 text: one line per grid row, trailing blanks
// removed, each line ended by a line feed.
std::string screen_text(const Screen& s);
