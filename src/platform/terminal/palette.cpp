#include "platform/terminal/palette.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

ColourDepth colour_depth(bool has_colours, int colours, int colour_pairs)
{
    if (!has_colours || colours < 8)
        return ColourDepth::None;
    if (colours >= 16 && colour_pairs >= 128)
        return ColourDepth::Sixteen;
    if (colour_pairs >= 64)
        return ColourDepth::Eight;
    if (colour_pairs >= 8)
        return ColourDepth::ForegroundOnly;
    return ColourDepth::None;
}

int16_t curses_colour(int16_t pc_colour)
{
    static constexpr int16_t kCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return kCurses[pc_colour & 7];
}

namespace {

// Pairs are numbered foreground-major over the backgrounds the depth shows;
// the number of white on black and pair 0 trade places, because curses
// keeps pair 0 for white on black.
int16_t background_count(ColourDepth depth) { return depth == ColourDepth::ForegroundOnly ? 1 : 8; }

int16_t white_on_black_index(ColourDepth depth) { return static_cast<int16_t>(7 * background_count(depth)); }

int16_t swap_with_zero(int16_t n, ColourDepth depth)
{
    const int16_t w = white_on_black_index(depth);
    return n == w ? 0 : n == 0 ? w : n;
}

}  // namespace

int16_t pair_count(ColourDepth depth)
{
    switch (depth) {
    case ColourDepth::None: return 1;
    case ColourDepth::ForegroundOnly: return 8;
    case ColourDepth::Eight: return 64;
    case ColourDepth::Sixteen: return 128;
    }
    return 1;
}

CellLook cell_look(const Cell& cell, ColourDepth depth)
{
    CellLook look;
    if (depth == ColourDepth::None)
        return look;
    // Foregrounds 16-31 are 0-15 blinking; only the background modulo 8 shows.
    const int16_t fg = static_cast<int16_t>(cell.fg & 15);
    const int16_t bg = static_cast<int16_t>(depth == ColourDepth::ForegroundOnly ? 0 : cell.bg & 7);
    look.blink = (cell.fg & 16) != 0;
    int16_t fg_index = fg;
    if (depth != ColourDepth::Sixteen) {
        look.bold = fg >= 8;
        fg_index = static_cast<int16_t>(fg & 7);
    }
    look.pair = swap_with_zero(static_cast<int16_t>(fg_index * background_count(depth) + bg), depth);
    return look;
}

PairColours pair_colours(int16_t pair, ColourDepth depth)
{
    if (depth == ColourDepth::None)
        return {COLOR_WHITE, COLOR_BLACK};
    const int16_t n = swap_with_zero(pair, depth);
    const int16_t fg_index = static_cast<int16_t>(n / background_count(depth));
    const int16_t bg_index = static_cast<int16_t>(n % background_count(depth));
    PairColours c;
    c.fg = fg_index < 8 ? curses_colour(fg_index) : static_cast<int16_t>(8 + curses_colour(static_cast<int16_t>(fg_index - 8)));
    c.bg = curses_colour(bg_index);
    return c;
}
