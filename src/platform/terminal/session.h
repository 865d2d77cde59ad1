// The one terminal session of the process: curses mode on the user's
// terminal, the signals that end a run, and the hooks that give the terminal
// back on every way out (normal end, exit, an uncaught exception, abort, a
// fatal signal, Ctrl-C, INT, TERM, HUP and QUIT).
//
// The ending signals and SIGTSTP stay blocked while the program works and
// are let through only while it waits for a key (wait_mask), or looked for
// between the steps of a long computation, so that the handler merely notes
// them and the wait ends the run with the terminal restored and exit status
// 128 + signal number (or, for SIGTSTP, suspends it).
#pragma once

#include <csignal>

#include "platform/terminal/palette.h"

// Puts the terminal on standard input and output into curses mode. False
// when no terminal can be opened there or a session is already active.
bool terminal_session_start();
// Gives the terminal back (leaves curses mode, restores the signal handlers
// and mask). Safe to call more than once.
void terminal_session_end();
// Leaves curses mode only, e.g. to write the last screen on the normal one.
void terminal_leave_curses();
bool terminal_session_active();

ColourDepth terminal_colour_depth();
// The signal mask to wait with: the ending signals and size changes let in.
const sigset_t* terminal_wait_mask();
// The ending signal that arrived during a wait, 0 if none.
int terminal_caught_signal();
// A stop was asked (SIGTSTP) and not yet carried out.
bool terminal_stop_asked();
// Ctrl-Z or SIGTSTP: gives the terminal back, stops the process and, once it
// is continued (fg), takes the terminal again. The caller redraws the whole
// screen afterwards.
void terminal_suspend();
// Ctrl-C or an ending signal: the terminal is given back and the process
// ends with the status a shell reports for a death by that signal.
[[noreturn]] void terminal_end_by_signal(int sig);

// A terminfo string capability, or nullptr when the terminal lacks it.
const char* terminal_capability(const char* name);
// Writes a terminfo string, with any padding it asks for, to standard output.
void put_terminal_string(const char* s);
