#include "report/peak_line.h"

#include <cmath>

#include "console/number_text.h"
#include "state/peak_text.h"

namespace {

// 2theta in degrees cut down to two decimals, in hundredths. 100 x theta x
// 360 is exact in double; the quotient by pi is not rounded to single before
// the floor, so an angle stored as 5.5 can still be cut to 5.49.
}  // namespace

double cut_hundredths(float theta, float pi)
{
    return std::floor(100.0 * static_cast<double>(theta) * 360.0 / static_cast<double>(pi));
}

namespace {

float cut_angle(float theta, float pi) { return static_cast<float>(cut_hundredths(theta, pi) / 100.0); }

void append_padded(std::string& line, const std::string& text, size_t width)
{
    line += text;
    if (text.size() < width)
        line.append(width - text.size(), ' ');
}

bool plain_index(float v) { return std::fabs(v) < static_cast<float>(kPlainIndex) && v == std::trunc(v); }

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
    return plain_peak_line(static_cast<int32_t>(c1), static_cast<int32_t>(c2), static_cast<int32_t>(h),
                           static_cast<int32_t>(k), static_cast<int32_t>(l));
}

void build_peak_line(RunState& s, int16_t n)
{
    const CurrentReflection& c = s.current;
    s.peaks[static_cast<size_t>(n)].line = peak_line_text(c.theta_1, c.theta_2, s.pi, c.h, c.k, c.l);
}
