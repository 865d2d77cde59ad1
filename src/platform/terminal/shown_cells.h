// The cells as the terminal shows them. On the text screen they are the
// grid's own cells. On a graphics screen each cell follows the cell rule: a
// cell holding a character shows it in its grid colours; every other cell
// shows its pixels as one braille character (ASCII marks where the locale
// cannot show braille) in white on black, or a blank.
//
// Comparing these cells, rather than the grid's, is what lets the terminal
// notice a pixel that changed under a blank cell.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen/screen.h"

// The colour lit pixels are shown in: the default foreground of both
// graphics modes looks white.
constexpr uint8_t kPixelColour = 15;

Cell shown_cell(const Screen& s, int16_t row, int16_t col, bool wide_ok);
// Every cell of the screen's grid as shown; same size as the grid.
TextGrid shown_grid(const Screen& s, bool wide_ok);

struct CellPosition {
    int16_t row = 0;
    int16_t col = 0;
    bool operator==(const CellPosition&) const = default;
};
// The cells of rows 1 to rows that differ between two grids of one size,
// row by row.
std::vector<CellPosition> changed_cells(const TextGrid& before, const TextGrid& after, int16_t rows);
