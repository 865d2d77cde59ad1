#include "report/peak_line.h"

#include <cmath>

#include "console/number_text.h"

namespace {

// 2theta in degrees cut down to two decimals. 100 x theta x 360 is exact in
// double; the quotient by pi is not rounded to single before the floor, so
// an angle stored as 5.5 can still be cut to 5.49.
float cut_angle(float theta, float pi)
{
    const double hundredths = std::floor(100.0 * static_cast<double>(theta) * 360.0 / static_cast<double>(pi));
    return static_cast<float>(hundredths / 100.0);
}

void append_padded(std::string& line, const std::string& text, size_t width)
{
    line += text;
    if (text.size() < width)
        line.append(width - text.size(), ' ');
}

}  // namespace

std::string peak_line_text(float theta_1, float theta_2, float pi, float h, float k, float l)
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

void build_peak_line(RunState& s, int16_t n)
{
    const CurrentReflection& c = s.current;
    s.peaks[static_cast<size_t>(n)].line = peak_line_text(c.theta_1, c.theta_2, s.pi, c.h, c.k, c.l);
}
