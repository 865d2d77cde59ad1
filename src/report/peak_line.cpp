#include "report/peak_line.h"

#include <cmath>

#include "console/number_text.h"

namespace {

// 2theta in degrees cut down to two decimals, in hundredths. 100 x theta x
// 360 is exact in double; the quotient by pi is not rounded to single before
// the floor, so an angle stored as 5.5 can still be cut to 5.49.
double cut_hundredths(float theta, float pi)
{
    return std::floor(100.0 * static_cast<double>(theta) * 360.0 / static_cast<double>(pi));
}

float cut_angle(float theta, float pi) { return static_cast<float>(cut_hundredths(theta, pi) / 100.0); }

void append_padded(std::string& line, const std::string& text, size_t width)
{
    line += text;
    if (text.size() < width)
        line.append(width - text.size(), ' ');
}

// Below this many hundredths an angle's single holds its two decimals
// exactly to seven significant digits: its text is the hundredths' digits
// with the point put in and trailing zeros dropped (" 8.13", " 100", " .5").
constexpr double kPlainHundredths = 100000;
// Whole indices below this are their plain digits (" 3", "-12").
constexpr float kPlainIndex = 1e6f;

// The sign blank or minus sign, then the digits of |v| (v whole).
char* put_whole(char* out, long v)
{
    *out++ = v < 0 ? '-' : ' ';
    unsigned long m = static_cast<unsigned long>(v < 0 ? -v : v);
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

// The text of hundredths / 100 as number_text gives it, padded to width.
char* put_angle(char* out, long hundredths, int width)
{
    char* start = out;
    const long whole = hundredths / 100, cents = hundredths % 100;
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

bool plain_index(float v) { return std::fabs(v) < kPlainIndex && v == std::trunc(v); }

}  // namespace

std::string peak_line_text_by_number_text(float theta_1, float theta_2, float pi, float h, float k, float l)
{
    std::string line = " ";
    append_padded(line, number_text(cut_angle(theta_1, pi)), 10);
    append_padded(line, number_text(cut_angle(theta_2, pi)), 11);
    line += number_text(h);
    line += number_text(k);
    line += number_text(l);
    line += "      ";
    return line;
}

std::string peak_line_text(float theta_1, float theta_2, float pi, float h, float k, float l)
{
    const double c1 = cut_hundredths(theta_1, pi), c2 = cut_hundredths(theta_2, pi);
    // Anything else (negative, huge or not a number) takes the general path.
    if (!(c1 >= 0 && c1 < kPlainHundredths && c2 >= 0 && c2 < kPlainHundredths) || !plain_index(h) ||
        !plain_index(k) || !plain_index(l))
        return peak_line_text_by_number_text(theta_1, theta_2, pi, h, k, l);
    char text[64];
    char* out = text;
    *out++ = ' ';
    out = put_angle(out, static_cast<long>(c1), 10);
    out = put_angle(out, static_cast<long>(c2), 11);
    out = put_whole(out, static_cast<long>(h));
    out = put_whole(out, static_cast<long>(k));
    out = put_whole(out, static_cast<long>(l));
    for (int i = 0; i < 6; ++i)
        *out++ = ' ';
    return std::string(text, static_cast<size_t>(out - text));
}

void build_peak_line(RunState& s, int16_t n)
{
    const CurrentReflection& c = s.current;
    s.peaks[static_cast<size_t>(n)].line = peak_line_text(c.theta_1, c.theta_2, s.pi, c.h, c.k, c.l);
}
