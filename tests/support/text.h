// Small text helpers shared by the tests.
#pragma once

#include <string>

// s followed by blanks up to width characters.
inline std::string pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// A screen row without its trailing blanks.
inline std::string trimmed(std::string row)
{
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// How often piece occurs in text (overlapping occurrences counted).
inline size_t count_of(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}
