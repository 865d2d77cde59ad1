/*
 * Turns message text into lines fit for a terminal and writes them to standard error.
 * print_messages hands its text to message_text, which cuts it into messages, passes each body
 * through escape_control_bytes and adds the closing line feed itself. Nothing is kept between
 * calls, so they need no particular order.
 */
#include "platform/messages.h"

#include <cstdio>

namespace {

constexpr std::string_view kPrefix = "xrdtrace: ";

void append_hex(std::string& out, unsigned char b)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 15];
}

// The length of the well-formed UTF-8 sequence at text[i] that is not a C1
// control, or 0.
size_t printable_sequence(std::string_view text, size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    char32_t cp = 0;
    // Starts at 0xc2 because 0xc0 and 0xc1 could only lead overlong forms; the overlong test below
    // therefore needs no two-byte case.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        n = 2;
        cp = b0 & 0x1f;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        n = 3;
        cp = b0 & 0x0f;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected here, which also keeps text[i + k] in
    // range.
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: e2 82 ac gives 0x2, then 0x82, then 0x20ac.
        cp = cp << 6 | (b & 0x3f);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff) ||
        (cp >= 0x80 && cp <= 0x9f))
        return 0;
    return n;
}

}  // namespace

std::string escape_control_bytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7f) {
            out += static_cast<char>(b);
            ++i;
        } else if (b == '\n') {
            out += "\\n";
            ++i;
        } else if (b == '\r') {
            out += "\\r";
            ++i;
        } else if (b == '\t') {
            out += "\\t";
            ++i;
        } else if (const size_t n = b >= 0x80 ? printable_sequence(text, i) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Only this one byte is consumed, so the rest of a rejected sequence is judged afresh:
            // c2 9b comes out as \xc2\x9b.
            append_hex(out, b);
            ++i;
        }
    }
    return out;
}

std::string message_text(std::string_view messages)
{
    std::string out;
    size_t start = 0;
    while (start < messages.size()) {
        // A message runs to the line feed that ends the text or comes just
        // before the next message's prefix.
        size_t end = messages.find('\n', start);
        // In "a\nb\nxrdtrace: c\n" the first line feed is passed over and escaped, since "b"
        // follows it; the second ends the message.
        while (end != std::string_view::npos && end + 1 < messages.size() &&
               messages.substr(end + 1, kPrefix.size()) != kPrefix)
            end = messages.find('\n', end + 1);
        const bool ended = end != std::string_view::npos;
        out += escape_control_bytes(messages.substr(start, ended ? end - start : std::string_view::npos));
        // Added even when the text ran out without a line feed; empty input never enters the loop
        // and yields nothing.
        out += '\n';
        start = ended ? end + 1 : messages.size();
    }
    return out;
}

void print_messages(std::string_view messages)
{
    const std::string text = message_text(messages);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
