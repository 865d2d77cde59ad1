#include "console/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDigits = 7;  // significant digits kept in a number text

// The exact decimal expansion of a single's magnitude. A single is M x 2^E
// with M below 2^24 and E at least -149, so its expansion has at most 112
// significant digits (2^24 x 5^149 is below 10^112); 120 digits in exponent
// notation are therefore exact, with no rounding by the formatter.
struct Expansion {
    char digits[121];  // first significant digit first, '\0'-terminated
    int exponent;      // the value is d.ddd... x 10^exponent
};

Expansion exact_expansion(float magnitude)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.119e", static_cast<double>(magnitude));
    // buf: "d.ddd...e±XX"
    Expansion x{};
    int n = 0;
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            x.digits[n++] = *p;
    x.digits[n] = '\0';
    x.exponent = std::atoi(p + 1);
    return x;
}

}  // namespace

std::string number_text(float value)
{
    if (value == 0)
        return " 0";
    if (std::isnan(value))
        return " nan";
    const std::string sign = std::signbit(value) ? "-" : " ";
    if (std::isinf(value))
        return sign + "inf";

    const Expansion x = exact_expansion(std::fabs(value));

    // Seven digits, rounded up when the eighth is 5 or more; a carry through
    // nines that reaches the front gives 1000000 one decade higher.
    char d[kDigits];
    for (int i = 0; i < kDigits; ++i)
        d[i] = x.digits[i];
    int point_exp = x.exponent;  // power of ten of the first digit
    if (x.digits[kDigits] >= '5') {
        int i = kDigits - 1;
        while (i >= 0 && d[i] == '9')
            d[i--] = '0';
        if (i >= 0) {
            ++d[i];
        } else {
            d[0] = '1';
            ++point_exp;
        }
    }

    // D x 10^e with D of n digits, last digit not 0.
    int n = kDigits;
    while (n > 1 && d[n - 1] == '0')
        --n;
    const std::string digits(d, static_cast<size_t>(n));
    const int e = point_exp - n + 1;

    std::string text = sign;
    if (e + n > kDigits || e < -kDigits) {
        text += digits[0];
        if (n > 1) {
            text += '.';
            text.append(digits, 1);
        }
        const int shown = e + n - 1;
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", shown < 0 ? '-' : '+', std::abs(shown));
        text += exp;
    } else if (e >= 0) {
        text += digits;
        text.append(static_cast<size_t>(e), '0');
    } else if (e + n > 0) {
        text.append(digits, 0, static_cast<size_t>(e + n));
        text += '.';
        text.append(digits, static_cast<size_t>(e + n));
    } else {
        text += '.';
        text.append(static_cast<size_t>(-(e + n)), '0');
        text += digits;
    }
    return text;
}

std::string integer_text(int16_t value)
{
    // Widened first so that the magnitude of -32768 can be formed.
    const int v = value;
    return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
}
