#include "platform/terminal_front_end.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The wide-character interface of ncursesw, without the function-like macros
// (move, erase, clear, ...) that would clash with ordinary C++ names.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace {

// The signals that end the run. They stay blocked while the program works
// and are let through only while it waits for a key, so that the handler
// merely notes them and the wait returns to restore the terminal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one terminal session of the process. Signal handlers and the exit
// hooks reach it, so it cannot live in the front end object.
struct TerminalSession {
    SCREEN* screen = nullptr;
    bool active = false;        // curses mode is on
    bool hooks_installed = false;
    struct sigaction previous_actions[std::size(kEndingSignals)] = {};
    sigset_t previous_mask{};
    sigset_t wait_mask{};       // the mask while waiting for input
    ColourDepth depth = ColourDepth::None;
    std::terminate_handler previous_terminate = nullptr;
};

TerminalSession session;
volatile std::sig_atomic_t caught_signal = 0;

extern "C" void note_signal(int sig) { caught_signal = sig; }

// Leaves curses mode if it is on; all a last-moment hook needs.
void leave_curses()
{
    if (!session.active)
        return;
    session.active = false;
    endwin();
}

void restore_at_exit() { leave_curses(); }

[[noreturn]] void restore_at_terminate()
{
    leave_curses();
    if (session.previous_terminate)
        session.previous_terminate();
    std::abort();
}

// Ctrl-C or one of the ending signals: the terminal is given back and the
// process ends with the status a shell reports for a death by that signal.
[[noreturn]] void end_by_signal(int sig)
{
    leave_curses();
    std::exit(128 + sig);
}

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Standard input reads as ready but holds nothing: end of file or hangup.
bool input_at_end()
{
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 0) < 0)
        return errno != EINTR;
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    if (!(pfd.revents & POLLIN))
        return false;
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) < 0)
        return true;
    return waiting == 0;
}

}  // namespace

// ---- colours ---------------------------------------------------------------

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

// ---- keys ------------------------------------------------------------------

KeyEvent decode_terminal_key(bool function_key, uint32_t code)
{
    auto key = [](const Key& k) { return KeyEvent{KeyKind::Key, k}; };
    if (function_key) {
        switch (code) {
        case KEY_ENTER: return key(keys::enter);
        case KEY_BACKSPACE: return key(keys::backspace);
        case KEY_DC: return key(keys::del);
        case KEY_LEFT: return key(keys::left);
        case KEY_RIGHT: return key(keys::right);
        case KEY_UP: return key(keys::up);
        case KEY_DOWN: return key(keys::down);
        case KEY_HOME:
        case KEY_A1: return key(keys::home);  // A1, C1: Home and End of the keypad
        case KEY_END:
        case KEY_C1: return key(keys::end);
        case KEY_IC: return key(keys::insert);
        case KEY_RESIZE: return {KeyKind::Resize, {}};
        default: return key(keys::other);
        }
    }
    switch (code) {
    case 3: return {KeyKind::Interrupt, {}};  // Ctrl-C, which raw mode passes as a byte
    case '\r':
    case '\n': return key(keys::enter);
    case '\b':
    case 127: return key(keys::backspace);
    case 0: return key(keys::other);
    default: break;
    }
    // Characters and the other control bytes (Tab, Esc) are one-character
    // keys, as a PC keyboard gives them; characters outside ASCII have no
    // place in the character grid.
    if (code < 127)
        return key(Key(1, static_cast<char>(code)));
    return key(keys::other);
}

// ---- session ---------------------------------------------------------------

std::unique_ptr<FrontEnd> make_terminal_front_end()
{
    if (session.active)
        return nullptr;
    // UTF-8 keyboard input needs the user's character type; numbers keep
    // the C conventions.
    std::setlocale(LC_CTYPE, "");

    // Signals that should end the run, and size changes, are taken only
    // inside the wait for input (see fetch_keys); blocked from here on, one
    // that comes early waits there too.
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kEndingSignals)
        sigaddset(&block, sig);
    sigaddset(&block, SIGWINCH);
    sigprocmask(SIG_BLOCK, &block, &session.previous_mask);
    session.wait_mask = session.previous_mask;
    for (int sig : kEndingSignals)
        sigdelset(&session.wait_mask, sig);
    sigdelset(&session.wait_mask, SIGWINCH);

    // The handlers go in before curses starts, which then leaves them alone.
    // A signal the caller ignores (a run under nohup) stays ignored.
    caught_signal = 0;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &session.previous_actions[i]);
        if (session.previous_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = note_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(kEndingSignals[i], &sa, nullptr);
    }
    session.screen = newterm(nullptr, stdout, stdin);
    if (!session.screen) {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &session.previous_actions[i], nullptr);
        sigprocmask(SIG_SETMASK, &session.previous_mask, nullptr);
        return nullptr;
    }
    set_term(session.screen);
    session.active = true;
    if (!session.hooks_installed) {
        session.hooks_installed = true;
        std::atexit(restore_at_exit);
        session.previous_terminate = std::set_terminate(restore_at_terminate);
    }

    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);
    curs_set(1);

    session.depth = ColourDepth::None;
    if (has_colors() && start_color() == OK)
        session.depth = colour_depth(true, COLORS, COLOR_PAIRS);
    for (int16_t p = 1; p < pair_count(session.depth); ++p) {
        const PairColours c = pair_colours(p, session.depth);
        init_pair(p, c.fg, c.bg);
    }

    return std::make_unique<TerminalFrontEnd>();
}

void terminal_shutdown()
{
    if (!session.screen)
        return;
    leave_curses();
    delscreen(session.screen);
    session.screen = nullptr;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &session.previous_actions[i], nullptr);
    sigprocmask(SIG_SETMASK, &session.previous_mask, nullptr);
}

namespace {

// Writes a terminfo string, with any padding it asks for, to standard output.
void put_terminal_string(const char* s)
{
    if (s && s != reinterpret_cast<const char*>(-1))
        tputs(s, 1, [](int c) { return std::putchar(c); });
}

// After curses mode the terminal shows the screen from before the run again.
// The program's last screen should stay in view when it ends, so it is
// written out once more on the ordinary screen, in its colours, without the
// blank cells at the end of each row and the blank rows at the bottom.
void write_last_screen(const TextGrid& g, ColourDepth depth)
{
    const char* set_fg = tigetstr("setaf");
    const char* set_bg = tigetstr("setab");
    const char* plain = tigetstr("sgr0");
    const char* bold = tigetstr("bold");
    const char* blink = tigetstr("blink");
    const auto blank = [](const Cell& c) { return c.ch == ' ' && (c.bg & 7) == 0; };
    int16_t last_row = 0;
    for (int16_t r = 1; r <= g.rows; ++r)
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
        for (int16_t c = 1; c <= last_col; ++c) {
            const Cell& cell = grid_cell(g, r, c);
            const CellLook look = cell_look(cell, depth);
            if (!styled || look.pair != current.pair || look.bold != current.bold || look.blink != current.blink) {
                put_terminal_string(plain);
                if (look.bold)
                    put_terminal_string(bold);
                if (look.blink)
                    put_terminal_string(blink);
                if (depth != ColourDepth::None) {
                    const PairColours pc = pair_colours(look.pair, depth);
                    if (set_fg && set_fg != reinterpret_cast<const char*>(-1))
                        put_terminal_string(tiparm(set_fg, static_cast<int>(pc.fg)));
                    if (set_bg && set_bg != reinterpret_cast<const char*>(-1))
                        put_terminal_string(tiparm(set_bg, static_cast<int>(pc.bg)));
                }
                current = look;
                styled = true;
            }
            const unsigned char ch = static_cast<unsigned char>(cell.ch);
            std::putchar((ch >= 32 && ch <= 126) ? ch : ' ');
        }
        put_terminal_string(plain);
        std::fputs("\r\n", stdout);
    }
    std::fflush(stdout);
}

}  // namespace

TerminalFrontEnd::~TerminalFrontEnd()
{
    // Only a terminal with a separate full-screen picture loses the last
    // screen when curses mode ends; elsewhere it is still standing.
    if (session.active && presented_ && !ended_ && !too_small()) {
        const char* full_screen_mode = tigetstr("smcup");
        const bool lost_on_leaving =
            full_screen_mode && full_screen_mode != reinterpret_cast<const char*>(-1) && *full_screen_mode;
        if (lost_on_leaving) {
            leave_curses();
            write_last_screen(wanted_.text, session.depth);
        }
    }
    terminal_shutdown();
}

// ---- drawing ---------------------------------------------------------------

bool TerminalFrontEnd::too_small() const
{
    return LINES < wanted_.text.rows || COLS < wanted_.text.cols;
}

namespace {

chtype cell_chtype(const Cell& cell, ColourDepth depth)
{
    const unsigned char ch = static_cast<unsigned char>(cell.ch);
    chtype out = (ch >= 32 && ch <= 126) ? ch : ' ';
    const CellLook look = cell_look(cell, depth);
    if (look.bold)
        out |= A_BOLD;
    if (look.blink)
        out |= A_BLINK;
    return out | static_cast<chtype>(COLOR_PAIR(look.pair));
}

}  // namespace

void TerminalFrontEnd::present(const Screen& screen)
{
    wanted_ = screen;
    presented_ = true;
    draw();
}

void TerminalFrontEnd::draw()
{
    if (!session.active)
        return;
    const TextGrid& g = wanted_.text;
    if (too_small()) {
        if (!notice_shown_) {
            werase(stdscr);
            const std::string notice = "Please enlarge the window to at least " + std::to_string(g.cols) + " x " +
                                       std::to_string(g.rows);
            mvwaddstr(stdscr, 0, 0, notice.c_str());
            wrefresh(stdscr);
            notice_shown_ = true;
        }
        full_redraw_ = true;
        return;
    }
    notice_shown_ = false;
    const bool full = full_redraw_ || shown_.rows != g.rows || shown_.cols != g.cols;
    if (full) {
        werase(stdscr);
        clearok(stdscr, TRUE);  // the terminal's own picture may be mangled by the resize
    }
    for (int16_t r = 1; r <= g.rows; ++r)
        for (int16_t c = 1; c <= g.cols; ++c) {
            const Cell& cell = grid_cell(g, r, c);
            if (full || !(cell == grid_cell(shown_, r, c)))
                mvwaddch(stdscr, r - 1, c - 1, cell_chtype(cell, session.depth));
        }
    shown_ = g;
    full_redraw_ = false;

    // The caret while a line is edited, else the grid cursor; after a
    // character in the last column the cursor stays on that column.
    int16_t row = g.row;
    int16_t col = g.pending_wrap ? g.cols : g.col;
    if (wanted_.caret_row != 0) {
        row = wanted_.caret_row;
        col = wanted_.caret_col;
    }
    row = std::clamp<int16_t>(row, 1, g.rows);
    col = std::clamp<int16_t>(col, 1, g.cols);
    wmove(stdscr, row - 1, col - 1);
    wrefresh(stdscr);
}

// ---- input -----------------------------------------------------------------

// Queues every key that curses can give without waiting. While the notice
// stands in place of the screen, keys are read and dropped: the user cannot
// see what they would do.
void TerminalFrontEnd::take_available_keys(std::deque<Key>& queue, bool& resized)
{
    wtimeout(stdscr, 0);
    for (;;) {
        wint_t ch = 0;
        const int r = wget_wch(stdscr, &ch);
        if (r == ERR)
            return;
        const KeyEvent e = decode_terminal_key(r == KEY_CODE_YES, static_cast<uint32_t>(ch));
        switch (e.kind) {
        case KeyKind::Interrupt: end_by_signal(SIGINT);
        case KeyKind::Resize:
            resized = true;
            full_redraw_ = true;
            notice_shown_ = false;
            break;
        case KeyKind::Key:
            if (!too_small())
                queue.push_back(e.key);
            break;
        case KeyKind::Ignore: break;
        }
    }
}

bool TerminalFrontEnd::fetch_keys(std::deque<Key>& queue, int timeout_ms)
{
    if (ended_ || !session.active)
        return false;
    const long long start = now_ms();
    const size_t before = queue.size();
    for (;;) {
        // While the window is too small the program does not go on: the wait
        // lasts until it is large enough, whatever the timeout.
        timespec limit{};
        timespec* wait = nullptr;
        if (!too_small() && timeout_ms >= 0) {
            const long long left = std::max(0LL, timeout_ms - (now_ms() - start));
            limit.tv_sec = static_cast<time_t>(left / 1000);
            limit.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
            wait = &limit;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int r = ppoll(&pfd, 1, wait, &session.wait_mask);
        if (caught_signal)
            end_by_signal(caught_signal);
        if (r < 0 && errno != EINTR) {
            ended_ = true;
            return false;
        }
        // Also after an interruption: a size change reaches us as a key.
        bool resized = false;
        take_available_keys(queue, resized);
        if (resized)
            draw();
        if (queue.size() > before)
            return true;
        if (r > 0 && !resized && ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) || input_at_end())) {
            ended_ = true;
            return false;
        }
        if (too_small())
            continue;
        if (timeout_ms >= 0 && now_ms() - start >= timeout_ms)
            return true;
    }
}
