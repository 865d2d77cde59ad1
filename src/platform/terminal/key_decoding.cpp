#include "platform/terminal/key_decoding.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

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
    case 26: return {KeyKind::Suspend, {}};   // Ctrl-Z, likewise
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
