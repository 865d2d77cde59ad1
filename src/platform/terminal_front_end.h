// The interactive front end: draws the text grid on the user's terminal with
// ncurses and reads the keyboard there. The terminal is put into raw mode for
// the whole run and given back as it was on every way out: normal end,
// exception, Ctrl-C, SIGINT, SIGTERM and SIGHUP. When the front end is
// closed normally, the last screen stays in view: a terminal that restores
// its earlier picture on leaving full-screen mode gets the last screen
// written out again below it.
//
// Ctrl-C and the three signals end the process from inside the wait for a
// key, with the terminal restored, and exit status 128 + signal number (130
// for Ctrl-C and SIGINT, 143 for SIGTERM, 129 for SIGHUP). The report file
// writes every line as soon as it is ended, so nothing is lost that way.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/front_end.h"
#include "platform/screen.h"

// Opens the terminal on standard input and output. Returns nullptr when no
// terminal can be opened there (or one is open already); the caller then
// falls back to the scripted front end.
std::unique_ptr<FrontEnd> make_terminal_front_end();

// Gives the terminal back (leaves curses mode, restores the signal handlers
// and mask). Safe to call more than once; the front end's destructor calls it.
void terminal_shutdown();

struct TerminalFrontEnd : FrontEnd {
    TerminalFrontEnd() = default;
    ~TerminalFrontEnd() override;

    bool fetch_keys(std::deque<Key>& queue, int timeout_ms) override;
    void present(const Screen& screen) override;
    void transcript(std::string_view) override {}
    bool interactive() const override { return true; }

private:
    bool too_small() const;
    void draw();
    void take_available_keys(std::deque<Key>& queue, bool& resized);

    Screen wanted_;        // the screen last handed to present, kept for redraws
    TextGrid shown_;       // the cells as they now stand on the terminal
    bool presented_ = false;
    bool full_redraw_ = true;
    bool notice_shown_ = false;
    bool ended_ = false;   // the terminal is gone
};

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

// What one key read from curses means: a key for the program, Ctrl-C, a
// change of the terminal size, or nothing.
enum class KeyKind : int16_t { Key, Interrupt, Resize, Ignore };
struct KeyEvent {
    KeyKind kind = KeyKind::Ignore;
    Key key;
};
// function_key: curses returned a key code (KEY_LEFT and so on) rather than
// a character; code is that key code or the character.
KeyEvent decode_terminal_key(bool function_key, uint32_t code);
