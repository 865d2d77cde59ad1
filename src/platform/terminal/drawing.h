// Putting screen cells on the terminal: the character a cell shows, one cell
// drawn through curses in its colours, and the last screen written out on
// the normal screen when the program ends.
#pragma once

#include <cstdint>

#include "platform/screen/screen.h"
#include "platform/terminal/palette.h"

// The character the terminal shows for a cell's character: control
// characters as blanks, and characters outside ASCII only where the
// terminal's locale can show them (wide_ok), else a question mark.
char32_t shown_character(char32_t ch, bool wide_ok);

// Whether the terminal's character type is UTF-8.
bool locale_is_utf8();

// Draws one cell at the given grid position (counted from 1).
void draw_cell(int16_t row, int16_t col, const Cell& cell, ColourDepth depth, bool wide_ok);

// After curses mode the terminal shows the screen from before the run again.
// The program's last screen should stay in view when it ends, so it is
// written out once more on the ordinary screen, in its colours, without the
// blank cells at the end of each row and the blank rows at the bottom, and
// no further down than max_rows.
void write_last_screen(const TextGrid& g, ColourDepth depth, bool wide_ok, int16_t max_rows);
