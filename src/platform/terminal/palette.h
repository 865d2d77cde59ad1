// How the PC text colours are shown on the terminal at hand: the colour
// depth it offers, the curses colour pairs, and the look of one cell.
#pragma once

#include <cstdint>

#include "platform/screen/screen.h"

// How the PC colours can be shown on the terminal at hand.
enum class ColourDepth : int16_t {
    None,            // no colour: characters only
    ForegroundOnly,  // 8 foregrounds on black; bright ones in bold
    Eight,           // 8 foregrounds on 8 backgrounds; bright ones in bold
    Sixteen,         // 16 foregrounds (curses colours 8-15 for the bright ones) on 8 backgrounds
};

ColourDepth colour_depth(bool has_colours, int colours, int colour_pairs);

// The curses colour number of PC colour 0-7 (black, blue, green, cyan, red,
// magenta, brown, white), which curses numbers in a different order.
int16_t curses_colour(int16_t pc_colour);

// How one cell is drawn: its colour pair and attributes.
struct CellLook {
    int16_t pair = 0;
    bool bold = false;
    bool blink = false;
};
CellLook cell_look(const Cell& cell, ColourDepth depth);

// The pairs a depth uses are 0 to pair_count - 1; pair 0, which curses
// fixes to white on black, is the PC's white on black.
int16_t pair_count(ColourDepth depth);
struct PairColours {
    int16_t fg = 0;  // curses colour numbers
    int16_t bg = 0;
};
PairColours pair_colours(int16_t pair, ColourDepth depth);
