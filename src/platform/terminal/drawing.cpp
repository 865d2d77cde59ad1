/*
 * Puts grid cells on the terminal by two routes: draw_cell changes curses' standard screen, which
 * shows only after a refresh, while write_last_screen sends text and capability strings straight
 * to the terminal. Both take a cell's look from cell_look and filter its character through
 * shown_character, so a cell reads the same either way.
 */
#include "platform/terminal/drawing.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

// Both must stand before curses.h: the first exposes cchar_t and the wide-character calls, the
// second keeps curses from defining macros such as clear(), which would break text.clear() below.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

#include "platform/terminal/session.h"

char32_t shown_character(char32_t ch, bool wide_ok)
{
    // Tested before wide_ok, so U+0085 is a blank in any locale, while U+00E9 turns into a
    // question mark where wide_ok is false.
    if (ch < 32 || ch == 127 || (ch >= 0x80 && ch < 0xA0))
        return U' ';
    if (ch >= 0x80 && !wide_ok)
        return U'?';
    return ch;
}

bool locale_is_utf8()
{
    // A null locale only asks for the current setting, so the answer depends on the program having
    // set its locale earlier.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    if (!name)
        return false;
    std::string n = name;
    for (char& c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n.find("utf-8") != std::string::npos || n.find("utf8") != std::string::npos;
}

void draw_cell(int16_t row, int16_t col, const Cell& cell, ColourDepth depth, bool wide_ok)
{
    const CellLook look = cell_look(cell, depth);
    attr_t attrs = A_NORMAL;
    if (look.bold)
        attrs |= A_BOLD;
    if (look.blink)
        attrs |= A_BLINK;
    const wchar_t text[2] = {static_cast<wchar_t>(shown_character(cell.ch, wide_ok)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, look.pair, nullptr);
    mvwadd_wch(stdscr, row - 1, col - 1, &cc);
}

void write_last_screen(const TextGrid& g, ColourDepth depth, bool wide_ok, int16_t max_rows)
{
    const char* set_fg = terminal_capability("setaf");
    const char* set_bg = terminal_capability("setab");
    const char* plain = terminal_capability("sgr0");
    const char* bold = terminal_capability("bold");
    const char* blink = terminal_capability("blink");
    // A space on background 4 is visible and counts as content; on background 8 the low three bits
    // are 0, so it counts as blank.
    const auto blank = [](const Cell& c) { return c.ch == U' ' && (c.bg & 7) == 0; };
    const int16_t rows = std::min(g.rows, max_rows);
    int16_t last_row = 0;
    for (int16_t r = 1; r <= rows; ++r)
        for (int16_t c = 1; c <= g.cols; ++c)
            if (!blank(grid_cell(g, r, c)))
                last_row = r;
    for (int16_t r = 1; r <= last_row; ++r) {
        int16_t last_col = 0;
        for (int16_t c = 1; c <= g.cols; ++c)
            if (!blank(grid_cell(g, r, c)))
                last_col = c;
        bool styled = false;
        CellLook current;
        std::string text;
        for (int16_t c = 1; c <= last_col; ++c) {
            const Cell& cell = grid_cell(g, r, c);
            const CellLook look = cell_look(cell, depth);
            // The gathered text has to go out before the look changes, or it would appear in the
            // new style. The plain string drops all attributes at once, so bold, blink and colours
            // are each set again after it.
            if (!styled || look.pair != current.pair || look.bold != current.bold || look.blink != current.blink) {
                std::fputs(text.c_str(), stdout);
                text.clear();
                put_terminal_string(plain);
                if (look.bold)
                    put_terminal_string(bold);
                if (look.blink)
                    put_terminal_string(blink);
                if (depth != ColourDepth::None) {
                    const PairColours pc = pair_colours(look.pair, depth);
                    if (set_fg)
                        put_terminal_string(tiparm(set_fg, static_cast<int>(pc.fg)));
                    if (set_bg)
                        put_terminal_string(tiparm(set_bg, static_cast<int>(pc.bg)));
                }
                current = look;
                styled = true;
            }
            append_utf8(text, shown_character(cell.ch, wide_ok));
        }
        std::fputs(text.c_str(), stdout);
        // Resetting before the line end keeps this row's background from spilling into the next
        // line.
        put_terminal_string(plain);
        std::fputs("\r\n", stdout);
    }
    std::fflush(stdout);
}
