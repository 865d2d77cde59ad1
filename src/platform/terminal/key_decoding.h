// What a key read from curses means to the program.
#pragma once

#include <cstdint>

#include "platform/front_end.h"

// What one key read from curses means: a key for the program, Ctrl-C,
// Ctrl-Z, a change of the terminal size, or nothing.
enum class KeyKind : int16_t { Key, Interrupt, Suspend, Resize, Ignore };
struct KeyEvent {
    KeyKind kind = KeyKind::Ignore;
    Key key;
};
// function_key: curses returned a key code (KEY_LEFT and so on) rather than
// a character; code is that key code or the character.
KeyEvent decode_terminal_key(bool function_key, uint32_t code);
