#include "state/peak_text.h"

namespace {

// The sign blank or minus sign, then the digits of |v|.
char* put_whole(char* out, int32_t v)
{
    *out++ = v < 0 ? '-' : ' ';
    uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// hundredths / 100 as " 12.5", " .05" or " 0", padded to width.
char* put_angle(char* out, int32_t hundredths, int width)
{
    char* start = out;
    const int32_t whole = hundredths / 100, cents = hundredths % 100;
    if (hundredths == 0) {
        *out++ = ' ';
        *out++ = '0';
    } else if (whole == 0) {
        *out++ = ' ';
    } else {
        out = put_whole(out, whole);
    }
    if (cents != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0)
            *out++ = static_cast<char>('0' + cents % 10);
    }
    while (out - start < width)
        *out++ = ' ';
    return out;
}

}  // namespace

std::string plain_peak_line(int32_t cut_1, int32_t cut_2, int32_t h, int32_t k, int32_t l)
{
    char text[64];
    char* out = text;
    *out++ = ' ';
    out = put_angle(out, cut_1, 10);
    out = put_angle(out, cut_2, 11);
    out = put_whole(out, h);
    out = put_whole(out, k);
    out = put_whole(out, l);
    for (int i = 0; i < 6; ++i)
        *out++ = ' ';
    return std::string(text, static_cast<size_t>(out - text));
}

std::string peak_line_of(const Peak& p)
{
    if (p.cut_1 < 0)
        return p.line;
    std::string line = plain_peak_line(p.cut_1, p.cut_2, p.origin.h, p.origin.k, p.origin.l);
    if (p.relative >= 0) {
        char text[16];
        char* end = put_whole(text, p.relative);
        line.append(text, static_cast<size_t>(end - text));
        line += "  ";
    }
    return line;
}
