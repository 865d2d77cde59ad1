// The character grid of the PC-style text console: 80 columns, 25 rows, a
// foreground 0-31 (16-31 blink) and background 0-15 per cell, a cursor with
// the pending-wrap state, and a scrolling area of every row but the last.
// A graphics mode carries a grid of its own (80 by 25 or 80 by 30) beside its
// pixels, so the grid is sized at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A character cell: any character (the program's own texts are ASCII; a
// graphics screen shown as text uses other characters too), its colours.
struct Cell {
    char32_t ch = U' ';
    uint8_t fg = 7;
    uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

struct TextGrid {
    int16_t rows = 25;
    int16_t cols = 80;
    // Row by row. The scrolling area (every row but the last) is a ring:
    // grid row r of it is stored at position (r - 1 + first) modulo
    // (rows - 1), so scrolling moves one index and blanks one row instead of
    // copying the screen. Reach cells through grid_cell only.
    std::vector<Cell> cells = std::vector<Cell>(25 * 80);
    int16_t first = 0;
    int16_t row = 1;  // cursor, counted from 1
    int16_t col = 1;
    bool pending_wrap = false;  // a character was just written in the last column
    uint8_t fg = 7;
    uint8_t bg = 0;
};

// Which screen is shown: the text screen, or one of the two graphics modes,
// each with a text grid of its own over its pixels.
enum class ScreenMode : int16_t { Text = 0, Graphics640x200 = 2, Graphics640x480 = 12 };

// The rows of a mode's text grid; every mode has 80 columns.
constexpr int16_t mode_text_rows(ScreenMode m) { return m == ScreenMode::Graphics640x480 ? 30 : 25; }
constexpr int16_t kTextColumns = 80;

// The pixels of a graphics mode: a colour number per pixel, row by row from
// the top left corner; 0 is the background. Empty on the text screen.
struct PixelPlane {
    int16_t width = 0;
    int16_t height = 0;
    std::vector<uint8_t> colour;
};

// Drawing state of a graphics mode: the viewport (pixel corners, both
// included), the world window mapped onto it (y grows upward) and the
// colours lines and pixels are drawn in.
struct GraphicsState {
    int16_t view_left = 0, view_top = 0, view_right = 0, view_bottom = 0;
    double world_x0 = 0, world_y0 = 0, world_x1 = 1, world_y1 = 1;
    uint8_t foreground = 1;
    uint8_t background = 0;
};

struct Screen {
    ScreenMode mode = ScreenMode::Text;
    TextGrid text;
    PixelPlane pixels;
    GraphicsState graphics;
    // Where the terminal cursor shows while a line is edited; 0 when it
    // stands at the grid cursor.
    int16_t caret_row = 0;
    int16_t caret_col = 0;
};

TextGrid make_text_grid(int16_t rows, int16_t cols);
Cell& grid_cell(TextGrid& g, int16_t row, int16_t col);
const Cell& grid_cell(const TextGrid& g, int16_t row, int16_t col);

// Puts one printable character at the cursor and advances it; resolves a
// pending wrap first (moving to the next row, scrolling from the last row of
// the scrolling area).
void grid_put_char(TextGrid& g, char32_t ch);
// Puts each byte of text as one character, as grid_put_char would, a row's
// worth at a time.
void grid_put_text(TextGrid& g, std::string_view text);
// A line end: column 1 of the next row; on the last scrolling row or below,
// the scrolling area moves up one row. From the pending-wrap state it moves
// down one row only.
void grid_line_end(TextGrid& g);
// Rows 1 to rows-1 up by one; the bottom scrolling row becomes blank in the
// current colours.
void grid_scroll(TextGrid& g);
// Blanks rows 1 to rows-1 in the current colours; the cursor goes home.
void grid_clear(TextGrid& g);
void grid_set_cursor(TextGrid& g, int16_t row, int16_t col);
void grid_set_colours(TextGrid& g, int16_t fg, int16_t bg);
// The text of one row in UTF-8, for tests and diagnostics.
std::string grid_row_text(const TextGrid& g, int16_t row);
// Appends one character in UTF-8.
void append_utf8(std::string& out, char32_t ch);
