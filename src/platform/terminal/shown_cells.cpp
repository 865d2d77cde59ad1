#include "platform/terminal/shown_cells.h"

#include <algorithm>

#include "platform/screen/cell_view.h"

Cell shown_cell(const Screen& s, int16_t row, int16_t col, bool wide_ok)
{
    const Cell& own = grid_cell(s.text, row, col);
    if (s.mode == ScreenMode::Text)
        return own;
    if (own.ch != U' ') {
        Cell c = own;
        // The two-colour mode has one foreground: every colour but 0 is it.
        if (s.mode == ScreenMode::Graphics640x200 && c.fg != 0)
            c.fg = kPixelColour;
        return c;
    }
    const char32_t ch = wide_ok ? cell_character(s, row, col) : static_cast<char32_t>(ascii_cell_character(s, row, col));
    return Cell{ch, kPixelColour, 0};
}

TextGrid shown_grid(const Screen& s, bool wide_ok)
{
    TextGrid g = make_text_grid(s.text.rows, s.text.cols);
    for (int16_t r = 1; r <= g.rows; ++r)
        for (int16_t c = 1; c <= g.cols; ++c)
            grid_cell(g, r, c) = shown_cell(s, r, c, wide_ok);
    return g;
}

std::vector<CellPosition> changed_cells(const TextGrid& before, const TextGrid& after, int16_t rows)
{
    std::vector<CellPosition> out;
    const int16_t last = std::min({rows, before.rows, after.rows});
    for (int16_t r = 1; r <= last; ++r)
        for (int16_t c = 1; c <= std::min(before.cols, after.cols); ++c)
            if (!(grid_cell(before, r, c) == grid_cell(after, r, c)))
                out.push_back({r, c});
    return out;
}
