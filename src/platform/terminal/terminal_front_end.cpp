#include "platform/terminal/terminal_front_end.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

#include "platform/clock.h"
#include "platform/terminal/drawing.h"
#include "platform/terminal/key_decoding.h"
#include "platform/terminal/session.h"
#include "platform/terminal/shown_cells.h"

namespace {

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

std::unique_ptr<FrontEnd> make_terminal_front_end()
{
    if (!terminal_session_start())
        return nullptr;
    return std::make_unique<TerminalFrontEnd>();
}

TerminalFrontEnd::TerminalFrontEnd() : wide_ok_(locale_is_utf8()) {}

TerminalFrontEnd::~TerminalFrontEnd()
{
    // Only a terminal with a separate full-screen picture loses the last
    // screen when curses mode ends; elsewhere it is still standing.
    if (terminal_session_active() && presented_ && !ended_ && !too_small()) {
        const char* full_screen_mode = terminal_capability("smcup");
        if (full_screen_mode && *full_screen_mode) {
            const int16_t rows = shown_rows();
            terminal_leave_curses();
            write_last_screen(shown_grid(wanted_, wide_ok_), terminal_colour_depth(), wide_ok_, rows);
        }
    }
    sound_.reset();  // the tune stops with the program
    terminal_session_end();
}

// ---- sound -----------------------------------------------------------------

// The device is opened only when a tune plays, so that a run that never gets
// there never touches the audio system; opening it writes nothing on the
// screen. Without a device the run is silent.
void TerminalFrontEnd::play_sound(std::vector<int16_t> samples, int rate)
{
    if (!sound_tried_) {
        sound_tried_ = true;
        sound_ = open_sound_output();
    }
    if (sound_)
        sound_->start(std::move(samples), rate);
}

// ---- drawing ---------------------------------------------------------------

bool TerminalFrontEnd::too_small() const { return LINES < kTerminalRows || COLS < kTerminalColumns; }

int16_t TerminalFrontEnd::shown_rows() const
{
    return static_cast<int16_t>(std::min<int>(wanted_.text.rows, LINES));
}

void TerminalFrontEnd::present(const Screen& screen)
{
    wanted_ = screen;
    presented_ = true;
    draw();
}

void TerminalFrontEnd::draw()
{
    if (!terminal_session_active())
        return;
    const TextGrid& g = wanted_.text;
    if (too_small()) {
        if (!notice_shown_) {
            werase(stdscr);
            const std::string notice = "Please enlarge the window to at least " + std::to_string(kTerminalColumns) +
                                       " x " + std::to_string(kTerminalRows);
            mvwaddstr(stdscr, 0, 0, notice.c_str());
            wrefresh(stdscr);
            notice_shown_ = true;
        }
        full_redraw_ = true;
        return;
    }
    notice_shown_ = false;
    // The cells as shown, so that a pixel changed under a blank cell is seen.
    TextGrid want = shown_grid(wanted_, wide_ok_);
    const bool full = full_redraw_ || shown_.rows != want.rows || shown_.cols != want.cols;
    const ColourDepth depth = terminal_colour_depth();
    const int16_t rows = shown_rows();
    if (full) {
        werase(stdscr);
        clearok(stdscr, TRUE);  // the terminal's own picture may be mangled by the resize
        for (int16_t r = 1; r <= rows; ++r)
            for (int16_t c = 1; c <= want.cols; ++c)
                draw_cell(r, c, grid_cell(want, r, c), depth, wide_ok_);
    } else {
        for (const CellPosition& p : changed_cells(shown_, want, rows))
            draw_cell(p.row, p.col, grid_cell(want, p.row, p.col), depth, wide_ok_);
    }
    shown_ = std::move(want);
    full_redraw_ = false;

    // The caret while a line is edited, else the grid cursor; after a
    // character in the last column the cursor stays on that column.
    int16_t row = g.row;
    int16_t col = g.pending_wrap ? g.cols : g.col;
    if (wanted_.caret_row != 0) {
        row = wanted_.caret_row;
        col = wanted_.caret_col;
    }
    // A graphics screen shows no cursor.
    curs_set(wanted_.mode == ScreenMode::Text ? 1 : 0);
    row = std::clamp<int16_t>(row, 1, rows);
    col = std::clamp<int16_t>(col, 1, g.cols);
    wmove(stdscr, row - 1, col - 1);
    wrefresh(stdscr);
}

// ---- progress and job control -----------------------------------------------

// The progress line stands on the last row in reverse video, over the
// screen's own cells, which are drawn again when the screen is next shown.
void TerminalFrontEnd::progress(std::string_view text)
{
    if (!terminal_session_active() || too_small())
        return;
    const int16_t row = shown_rows();
    if (text.empty()) {
        draw();
        return;
    }
    std::string line(text);
    if (!wide_ok_)
        for (size_t at; (at = line.find("\u2026")) != std::string::npos;)
            line.replace(at, 3, "...");
    wattron(stdscr, A_REVERSE);
    mvwaddstr(stdscr, row - 1, 0, line.c_str());
    wattroff(stdscr, A_REVERSE);
    wclrtoeol(stdscr);
    wrefresh(stdscr);
    // The row no longer shows the cells the screen holds.
    if (shown_.rows >= row)
        for (int16_t c = 1; c <= shown_.cols; ++c)
            grid_cell(shown_, row, c).ch = U'\uFFFF';
}

// Ctrl-Z or SIGTSTP: the terminal goes back to the shell until fg, then the
// whole screen is drawn again, exactly as it stood.
void TerminalFrontEnd::suspend()
{
    terminal_suspend();
    full_redraw_ = true;
    notice_shown_ = false;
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
        case KeyKind::Interrupt: terminal_end_by_signal(SIGINT);
        case KeyKind::Suspend:
            suspend();
            resized = true;  // drawn again below
            break;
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
    if (ended_ || !terminal_session_active())
        return false;
    const long long start = platform_now_ms();
    const size_t before = queue.size();
    for (;;) {
        // While the window is too small the program does not go on: the wait
        // lasts until it is large enough, whatever the timeout.
        timespec limit{};
        timespec* wait = nullptr;
        if (!too_small() && timeout_ms >= 0) {
            const long long left = std::max(0LL, timeout_ms - (platform_now_ms() - start));
            limit.tv_sec = static_cast<time_t>(left / 1000);
            limit.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
            wait = &limit;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int r = ppoll(&pfd, 1, wait, terminal_wait_mask());
        if (terminal_caught_signal())
            terminal_end_by_signal(terminal_caught_signal());
        bool resized = false;
        if (terminal_stop_asked()) {
            suspend();
            resized = true;
        }
        if (r < 0 && errno != EINTR) {
            ended_ = true;
            return false;
        }
        // Also after an interruption: a size change reaches us as a key.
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
        if (timeout_ms >= 0 && platform_now_ms() - start >= timeout_ms)
            return true;
    }
}
