#include "console/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDigits = 7;           // significant digits kept in a number text
constexpr uint32_t kDecade = 1000000;  // the smallest seven-digit number

// 5^0 .. 5^10; 5^11 exceeds any single's 24-bit significand.
constexpr uint32_t kPow5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625};

// The seven-digit rounding of a positive finite single: digits x 10^exp,
// digits from kDecade to 10 x kDecade - 1.
struct Rounded {
    uint32_t digits;
    int exp;
};

// The digits come from to_chars, which rounds the exact value correctly but
// sends an exact half to the even neighbour. A half always goes up here, so
// an exact half is recognised from the single's bits and rounded up.
Rounded round_to_seven(float magnitude)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, kDigits - 1);
    // buf: "d.dddddde±XX"
    uint32_t digits = static_cast<uint32_t>(buf[0] - '0');
    for (int i = 2; i < kDigits + 1; ++i)
        digits = digits * 10 + static_cast<uint32_t>(buf[i] - '0');
    int point_exp = 0;  // power of ten of the first digit
    for (const char* p = buf + kDigits + 3; p < res.ptr; ++p)
        point_exp = point_exp * 10 + (*p - '0');
    if (buf[kDigits + 2] == '-')
        point_exp = -point_exp;
    const int unit = point_exp - (kDigits - 1);  // power of ten of the seventh digit

    // magnitude = m x 2^e2 exactly. It is a half of the seventh digit's unit
    // when 2 x magnitude / 10^unit is an odd whole number: then m's factor of
    // two cancels 2^(e2 + 1) against 2^unit exactly, and 5^unit divides m.
    // (When to_chars carried into a new decade, the value has too many
    // digits to pass this test, so the decade of the text is the right one.)
    const uint32_t bits = std::bit_cast<uint32_t>(magnitude);
    const uint32_t biased = bits >> 23;
    uint32_t m = bits & 0x7FFFFFu;
    int e2 = -149;
    if (biased != 0) {
        m |= 0x800000u;
        e2 = static_cast<int>(biased) - 150;
    }
    const int twos = std::countr_zero(m);
    if (twos + e2 + 1 == unit && unit >= -10 && unit <= 10) {
        const uint64_t odd = m >> twos;
        uint64_t twice = 0;  // 2 x magnitude / 10^unit
        if (unit >= 0) {
            if (odd % kPow5[unit] == 0)
                twice = odd / kPow5[unit];
        } else {
            twice = odd * kPow5[-unit];
        }
        if (twice != 0) {
            digits = static_cast<uint32_t>((twice + 1) / 2);
            point_exp = unit + kDigits - 1;
            if (digits == 10 * kDecade) {
                digits = kDecade;
                ++point_exp;
            }
        }
    }
    return {digits, point_exp - (kDigits - 1)};
}

}  // namespace

std::string number_text(float value)
{
    if (value == 0)
        return " 0";
    if (std::isnan(value))
        return " nan";
    const char sign = std::signbit(value) ? '-' : ' ';
    if (std::isinf(value))
        return sign == '-' ? "-inf" : " inf";

    const Rounded r = round_to_seven(std::fabs(value));

    // D x 10^e with D of n digits, last digit not 0.
    uint32_t d = r.digits;
    int e = r.exp;
    while (d % 10 == 0) {
        d /= 10;
        ++e;
    }
    char digits[kDigits];
    const int n = static_cast<int>(std::to_chars(digits, digits + kDigits, d).ptr - digits);

    char text[16];  // at most 13 characters: sign, d.dddddd, E+XX
    char* out = text;
    *out++ = sign;
    const auto put = [&out](const char* from, int count) {
        std::memcpy(out, from, static_cast<size_t>(count));
        out += count;
    };
    const auto zeros = [&out](int count) {
        std::memset(out, '0', static_cast<size_t>(count));
        out += count;
    };
    if (e + n > kDigits || e < -kDigits) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            put(digits + 1, n - 1);
        }
        const int shown = e + n - 1;
        const int mag = shown < 0 ? -shown : shown;
        *out++ = 'E';
        *out++ = shown < 0 ? '-' : '+';
        *out++ = static_cast<char>('0' + mag / 10);
        *out++ = static_cast<char>('0' + mag % 10);
    } else if (e >= 0) {
        put(digits, n);
        zeros(e);
    } else if (e + n > 0) {
        put(digits, e + n);
        *out++ = '.';
        put(digits + e + n, -e);
    } else {
        *out++ = '.';
        zeros(-(e + n));
        put(digits, n);
    }
    return std::string(text, static_cast<size_t>(out - text));
}

std::string integer_text(int16_t value)
{
    // Widened first so that the magnitude of -32768 can be formed.
    const int v = value;
    char text[8];
    text[0] = v < 0 ? '-' : ' ';
    const char* end = std::to_chars(text + 1, text + sizeof text, v < 0 ? -v : v).ptr;
    return std::string(text, static_cast<size_t>(end - text));
}
