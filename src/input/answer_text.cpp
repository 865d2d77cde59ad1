#include "input/answer_text.h"

#include <charconv>

std::string real_answer_text(float v)
{
    if (v == 0)
        return "0";  // also for minus zero, which would otherwise keep its sign
    // A float in fixed notation takes at most 39 digits before the point and
    // 45 after it.
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string keystroke_text(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}
