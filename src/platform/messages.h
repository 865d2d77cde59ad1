// Messages on standard error. Every message of the program is one line that
// begins "xrdtrace: " and ends with a line feed; they reach standard error
// only through here. Paths and CIF values quoted in them may hold any byte,
// so a control byte is shown escaped ("\x1b", "\n") and can neither break a
// message into two lines nor drive the user's terminal.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte escaped: C0 controls and DEL as \xHH
// (\n, \r and \t by name), C1 controls and bytes that are not UTF-8 as \xHH
// for each byte. Printable text, UTF-8 included, is kept.
std::string escape_control_bytes(std::string_view text);

// The messages, one or more, as they go to standard error: a line feed
// stays only where it ends a message (at the end, or before the next
// "xrdtrace: "); every other control byte is escaped.
std::string message_text(std::string_view messages);

// Writes message_text(messages) to standard error.
void print_messages(std::string_view messages);
