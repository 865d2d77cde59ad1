/*
 * Keeps the console's cells in memory and turns written text into cell changes, cursor moves and
 * scrolls. Rows and columns count from 1, and cell_index turns them into storage positions, hiding
 * the ring's rotation from the rest of the code. Filling the last column sets pending_wrap and
 * leaves the cursor there; the next character written takes the flag down and steps through
 * next_row, which scrolls when the scrolling area is used up.
 */
#include "platform/screen/screen.h"

#include <algorithm>

TextGrid make_text_grid(int16_t rows, int16_t cols)
{
    TextGrid g;
    g.rows = rows;
    g.cols = cols;
    g.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), Cell{});
    return g;
}

static size_t cell_index(const TextGrid& g, int16_t row, int16_t col)
{
    // With 25 rows and first at 3, row 1 is stored at 3, row 22 at (21 + 3) % 24 = 0, and row 25,
    // outside the ring, at 24. The test on area keeps a one-row grid from a modulo by zero. Row
    // and col must already lie on the grid.
    const int area = g.rows - 1;
    const int stored = (row < g.rows && area > 0) ? (row - 1 + g.first) % area : row - 1;
    return static_cast<size_t>(stored) * static_cast<size_t>(g.cols) + static_cast<size_t>(col - 1);
}

Cell& grid_cell(TextGrid& g, int16_t row, int16_t col) { return g.cells[cell_index(g, row, col)]; }

const Cell& grid_cell(const TextGrid& g, int16_t row, int16_t col) { return g.cells[cell_index(g, row, col)]; }

// Out of line, so that a profile shows scrolling on its own; it is rare.
[[gnu::noinline]] void grid_scroll(TextGrid& g)
{
    const int16_t last = static_cast<int16_t>(g.rows - 1);
    if (last < 1)
        return;
    // The old first row becomes the new bottom row of the area, blank.
    g.first = static_cast<int16_t>((g.first + 1) % last);
    // Once first has moved, row last maps to the storage the old top row had: with first going
    // from 0 to 1, row 24 lands at (23 + 1) % 24 = 0.
    Cell* row = &grid_cell(g, last, 1);
    std::fill(row, row + g.cols, Cell{U' ', g.fg, g.bg});
}

static void next_row(TextGrid& g)
{
    const int16_t last = static_cast<int16_t>(g.rows - 1);
    // A cursor below the scrolling area, on row 25 of 25, also scrolls and then lands on row 24.
    if (g.row >= last) {
        grid_scroll(g);
        g.row = last;
    } else {
        ++g.row;
    }
    g.col = 1;
}

void grid_put_char(TextGrid& g, char32_t ch)
{
    if (g.pending_wrap) {
        g.pending_wrap = false;
        next_row(g);
    }
    grid_cell(g, g.row, g.col) = Cell{ch, g.fg, g.bg};
    if (g.col == g.cols)
        g.pending_wrap = true;
    else
        ++g.col;
}

void grid_put_text(TextGrid& g, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (g.pending_wrap) {
            g.pending_wrap = false;
            next_row(g);
        }
        if (g.row < 1 || g.row > g.rows || g.col < 1 || g.col > g.cols) {
            // A cursor off the grid: one character at a time, as ever.
            grid_put_char(g, static_cast<unsigned char>(text[i++]));
            continue;
        }
        // From column 78 of 80 the room is 3, so five characters go out as a run of 3, a wrap, and
        // a run of 2 that leaves the cursor in column 3.
        const size_t room = static_cast<size_t>(g.cols - g.col + 1);
        const size_t run = std::min(room, text.size() - i);
        Cell* cell = &grid_cell(g, g.row, g.col);
        for (size_t j = 0; j < run; ++j)
            cell[j] = Cell{static_cast<unsigned char>(text[i + j]), g.fg, g.bg};
        i += run;
        if (run == room) {
            g.col = g.cols;
            g.pending_wrap = true;
        } else {
            g.col = static_cast<int16_t>(g.col + run);
        }
    }
}

void grid_line_end(TextGrid& g)
{
    g.pending_wrap = false;
    next_row(g);
}

void grid_clear(TextGrid& g)
{
    for (int16_t r = 1; r < g.rows; ++r)
        for (int16_t c = 1; c <= g.cols; ++c)
            grid_cell(g, r, c) = Cell{U' ', g.fg, g.bg};
    g.row = 1;
    g.col = 1;
    g.pending_wrap = false;
}

void grid_set_cursor(TextGrid& g, int16_t row, int16_t col)
{
    g.row = row;
    g.col = col;
    g.pending_wrap = false;
}

void grid_set_colours(TextGrid& g, int16_t fg, int16_t bg)
{
    g.fg = static_cast<uint8_t>(fg);
    g.bg = static_cast<uint8_t>(bg);
}

std::string grid_row_text(const TextGrid& g, int16_t row)
{
    std::string s;
    for (int16_t c = 1; c <= g.cols; ++c)
        append_utf8(s, grid_cell(g, row, c).ch);
    return s;
}

void append_utf8(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        // U+2588, for example, becomes the bytes E2 96 88.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}
