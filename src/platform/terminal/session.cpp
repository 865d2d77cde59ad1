#include "platform/terminal/session.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The wide-character interface of ncursesw, without the function-like macros
// (move, erase, clear, ...) that would clash with ordinary C++ names.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals that kill the process at once (abort, a crash): the terminal is
// put back from the handler itself, then the signal takes its course.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct TerminalSession {
    SCREEN* screen = nullptr;
    bool active = false;  // curses mode is on
    bool hooks_installed = false;
    struct sigaction previous_actions[std::size(kEndingSignals)] = {};
    struct sigaction previous_stop {};
    struct sigaction previous_fatal[std::size(kFatalSignals)] = {};
    sigset_t previous_mask{};
    sigset_t wait_mask{};
    ColourDepth depth = ColourDepth::None;
    std::terminate_handler previous_terminate = nullptr;
    // What a fatal-signal handler needs, prepared beforehand because it may
    // only make async-signal-safe calls: the terminal modes from before the
    // run and the bytes that leave full-screen mode.
    termios saved_modes{};
    bool have_saved_modes = false;
    char leave_bytes[256] = {};
    size_t leave_length = 0;
};

TerminalSession session;
volatile std::sig_atomic_t caught_signal = 0;
volatile std::sig_atomic_t stop_asked = 0;

extern "C" void note_signal(int sig) { caught_signal = sig; }
extern "C" void note_stop(int) { stop_asked = 1; }

extern "C" void restore_on_fatal_signal(int sig)
{
    if (session.active) {
        if (session.leave_length > 0)
            (void)!::write(STDOUT_FILENO, session.leave_bytes, session.leave_length);
        if (session.have_saved_modes)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &session.saved_modes);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void restore_at_exit() { terminal_leave_curses(); }

[[noreturn]] void restore_at_terminate()
{
    terminal_leave_curses();
    if (session.previous_terminate)
        session.previous_terminate();
    std::abort();
}

void append_capability(std::string& out, const char* name)
{
    if (const char* s = terminal_capability(name))
        out += s;
}

// The bytes that leave full-screen mode, show the cursor and reset the
// attributes, stripped of padding marks; used only when the process dies.
void prepare_leave_bytes()
{
    std::string bytes;
    append_capability(bytes, "sgr0");
    append_capability(bytes, "cnorm");
    append_capability(bytes, "rmkx");
    append_capability(bytes, "rmcup");
    std::string plain;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '$' && i + 1 < bytes.size() && bytes[i + 1] == '<') {
            const size_t end = bytes.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        plain += bytes[i];
    }
    session.leave_length = std::min(plain.size(), sizeof session.leave_bytes);
    std::memcpy(session.leave_bytes, plain.data(), session.leave_length);
}

// The terminal type curses is started with: TERM when the machine has its
// description, else xterm-256color (the usual answer for the modern
// terminals whose own entry a stock system lacks, which all speak xterm's
// language), with one line on standard error. Empty (line mode, with a
// note) when TERM is unset, names a terminal that cannot move its cursor
// (dumb, a printing terminal), or no fallback description is installed.
std::string usable_terminal_type()
{
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        std::fputs("xrdtrace: TERM is not set: running in line mode\n", stderr);
        return {};
    }
    std::string type = term;
    int error = 0;
    if (setupterm(type.c_str(), STDOUT_FILENO, &error) != OK) {
        std::string fallback;
        for (const char* candidate : {"xterm-256color", "xterm"})
            if (setupterm(candidate, STDOUT_FILENO, &error) == OK) {
                fallback = candidate;
                break;
            }
        if (fallback.empty()) {
            std::fprintf(stderr, "xrdtrace: no terminal description for TERM=%s: running in line mode\n",
                         type.c_str());
            return {};
        }
        std::fprintf(stderr, "xrdtrace: no terminal description for TERM=%s here: assuming %s\n", type.c_str(),
                     fallback.c_str());
        type = fallback;
    }
    const bool addressable = terminal_capability("cup") != nullptr;
    del_curterm(cur_term);
    if (!addressable) {
        std::fprintf(stderr, "xrdtrace: TERM=%s cannot move the cursor: running in line mode\n", type.c_str());
        return {};
    }
    return type;
}

void restore_signal_handlers()
{
    sigaction(SIGTSTP, &session.previous_stop, nullptr);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &session.previous_actions[i], nullptr);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        sigaction(kFatalSignals[i], &session.previous_fatal[i], nullptr);
    sigprocmask(SIG_SETMASK, &session.previous_mask, nullptr);
}

}  // namespace

const char* terminal_capability(const char* name)
{
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return nullptr;
    return s;
}

void put_terminal_string(const char* s)
{
    if (s)
        tputs(s, 1, [](int c) { return std::putchar(c); });
}

bool terminal_session_start()
{
    if (session.active)
        return false;
    // UTF-8 keyboard input and wide characters on the screen need the user's
    // character type; numbers keep the C conventions.
    std::setlocale(LC_CTYPE, "");

    // Signals that should end the run, and size changes, are taken only
    // inside the wait for input; blocked from here on, one that comes early
    // waits there too.
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kEndingSignals)
        sigaddset(&block, sig);
    sigaddset(&block, SIGWINCH);
    sigaddset(&block, SIGTSTP);
    sigprocmask(SIG_BLOCK, &block, &session.previous_mask);
    session.wait_mask = session.previous_mask;
    for (int sig : kEndingSignals)
        sigdelset(&session.wait_mask, sig);
    sigdelset(&session.wait_mask, SIGWINCH);
    sigdelset(&session.wait_mask, SIGTSTP);

    // The handlers go in before curses starts, which then leaves them alone.
    // A signal the caller ignores (a run under nohup) stays ignored.
    caught_signal = 0;
    stop_asked = 0;
    // A stop (SIGTSTP) is noted the same way and carried out at the wait:
    // the terminal is given back first, and taken again on continuing.
    sigaction(SIGTSTP, nullptr, &session.previous_stop);
    if (session.previous_stop.sa_handler != SIG_IGN) {
        struct sigaction sa {};
        sa.sa_handler = note_stop;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTSTP, &sa, nullptr);
    }
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &session.previous_actions[i]);
        if (session.previous_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = note_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(kEndingSignals[i], &sa, nullptr);
    }
    const std::string type = usable_terminal_type();
    if (type.empty()) {
        restore_signal_handlers();
        return false;
    }
    session.have_saved_modes = ::tcgetattr(STDIN_FILENO, &session.saved_modes) == 0;
    session.screen = newterm(type.c_str(), stdout, stdin);
    if (!session.screen) {
        restore_signal_handlers();
        return false;
    }
    set_term(session.screen);
    session.active = true;
    prepare_leave_bytes();
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        struct sigaction sa {};
        sa.sa_handler = restore_on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(kFatalSignals[i], &sa, &session.previous_fatal[i]);
    }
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
    return true;
}

void terminal_leave_curses()
{
    if (!session.active)
        return;
    session.active = false;
    endwin();
}

void terminal_session_end()
{
    if (!session.screen)
        return;
    terminal_leave_curses();
    delscreen(session.screen);
    session.screen = nullptr;
    restore_signal_handlers();
}

bool terminal_session_active() { return session.active; }

ColourDepth terminal_colour_depth() { return session.depth; }

const sigset_t* terminal_wait_mask() { return &session.wait_mask; }

int terminal_caught_signal() { return caught_signal; }

bool terminal_stop_asked() { return stop_asked != 0; }

void terminal_suspend()
{
    stop_asked = 0;
    if (!session.active)
        return;
    // Curses mode off, the terminal as the shell left it; then the whole
    // job (a `make run` above us too) stops as the terminal's own Ctrl-Z
    // would stop it. A job no shell can continue (an orphaned process
    // group) is not stopped by the system: the screen simply comes back.
    endwin();
    std::fflush(stdout);
    struct sigaction ours {};
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    sigaction(SIGTSTP, &deflt, &ours);
    sigset_t only_stop;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &only_stop, &before);
    ::kill(0, SIGTSTP);
    // Here after SIGCONT (fg): the handler back, curses mode again, the
    // window size read afresh (it may have changed meanwhile).
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    stop_asked = 0;
    reset_prog_mode();
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    clearok(stdscr, TRUE);
}

void terminal_end_by_signal(int sig)
{
    terminal_leave_curses();
    std::exit(128 + sig);
}
