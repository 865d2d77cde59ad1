#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    float value;
    const char* text;
};

void expect_texts(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(number_text(c.value), c.text) << "value " << static_cast<double>(c.value);
}

TEST(NumberText, ExamplesOfThePrintingRules)
{
    expect_texts({
        {0.0f, " 0"},
        {90.0f, " 90"},
        {5.4309f, " 5.4309"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {2.0f / 3.0f, " .6666667"},
        {7654321.0f, " 7654321"},
        {98765432.0f, " 9.876543E+07"},
        {10000000.0f, " 1E+07"},
        {0.0001f, " .0001"},
        {0.0000001f, " .0000001"},
        {0.00000015f, " 1.5E-07"},
        {0.009876543f, " 9.876543E-03"},
        {0.0098765f, " .0098765"},
    });
}

TEST(NumberText, ZeroOfEitherSignAndNegativeValues)
{
    expect_texts({
        {-0.0f, " 0"},
        {-7654321.0f, "-7654321"},
        {-0.00000015f, "-1.5E-07"},
        {-98765432.0f, "-9.876543E+07"},
        {-47.3f, "-47.3"},
    });
}

TEST(NumberText, SwitchBetweenFixedAndExponentForm)
{
    expect_texts({
        // Seven digits before the point still print in full; eight do not.
        {9999999.0f, " 9999999"},
        {9999999.5f, " 1E+07"},  // the single nearest is 10000000
        {99999999.0f, " 1E+08"},  // the single nearest is 100000000
        {1e38f, " 1E+38"},
        // A digit in the seventh place after the point stays fixed, the
        // eighth goes to exponent form.
        {0.0000001f, " .0000001"},
        {0.00000001f, " 1E-08"},
        {0.00000012f, " 1.2E-07"},
        {0.0000012f, " .0000012"},
        // The single nearest 0.099999995 is 0.0999999940395...: seven nines
        // from the second place after the point need exponent form.
        {0.099999995f, " 9.999999E-02"},
        {123456.7f, " 123456.7"},
        {1234567.0f, " 1234567"},
    });
}

TEST(NumberText, EighthDigitRoundsAndCarriesThroughNines)
{
    expect_texts({
        {1.9999999f, " 2"},           // 1.99999988079...
        {0.99999997f, " .9999999"},   // 0.99999994039...: eighth digit 4
        {999999.97f, " 1000000"},     // the single nearest is 1000000
        {0.000001f, " .000001"},      // 9.99999997475e-07 carries to a new decade
        {1e-12f, " 1E-12"},           // 9.99999996004e-13 likewise, in exponent form
        {9.9999995f, " 9.999999"},    // 9.99999904632...
        // Exact eighth digit 5 goes up, never to the even neighbour.
        {12345.625f, " 12345.63"},
        {1234568.5f, " 1234569"},
        {28.4449997f, " 28.445"},
    });
}

TEST(NumberText, ExtremesOfTheSingleRange)
{
    const float denorm_min = std::numeric_limits<float>::denorm_min();  // 2^-149
    expect_texts({
        {denorm_min, " 1.401298E-45"},
        {std::ldexp(1.0f, -140), " 7.174648E-43"},
        {std::numeric_limits<float>::min(), " 1.175494E-38"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {-denorm_min, "-1.401298E-45"},
    });
}

TEST(NumberText, NonFiniteValuesGiveReadableText)
{
    EXPECT_EQ(number_text(std::numeric_limits<float>::infinity()), " inf");
    EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(number_text(std::numeric_limits<float>::quiet_NaN()), " nan");
}

TEST(IntegerText, SignBlankAndDigits)
{
    EXPECT_EQ(integer_text(0), " 0");
    EXPECT_EQ(integer_text(8), " 8");
    EXPECT_EQ(integer_text(-3), "-3");
    EXPECT_EQ(integer_text(180), " 180");
    EXPECT_EQ(integer_text(32767), " 32767");
    EXPECT_EQ(integer_text(-32768), "-32768");
}

// Reference for the property test below: the exact decimal digits of a
// single worked out with a decimal big integer (no formatted output), then
// the seven-digit rounding and the two forms written out directly.
struct Decimal {
    std::vector<int> digits;  // most significant first
    int point = 0;            // digits before the decimal point
};

void times(std::vector<int>& d, int factor)
{
    int carry = 0;
    for (size_t i = d.size(); i-- > 0;) {
        const int v = d[i] * factor + carry;
        d[i] = v % 10;
        carry = v / 10;
    }
    while (carry > 0) {
        d.insert(d.begin(), carry % 10);
        carry /= 10;
    }
}

Decimal exact_decimal(float f)
{
    int exp2 = 0;
    const float frac = std::frexp(f, &exp2);  // f = frac * 2^exp2, frac in [0.5, 1)
    auto mantissa = static_cast<uint32_t>(std::ldexp(frac, 24));
    exp2 -= 24;
    Decimal x;
    for (char c : std::to_string(mantissa))
        x.digits.push_back(c - '0');
    if (exp2 >= 0) {
        for (int i = 0; i < exp2; ++i)
            times(x.digits, 2);
        x.point = static_cast<int>(x.digits.size());
    } else {
        // m / 2^k = m * 5^k / 10^k
        for (int i = 0; i < -exp2; ++i)
            times(x.digits, 5);
        x.point = static_cast<int>(x.digits.size()) + exp2;
    }
    return x;
}

std::string reference_text(float f)
{
    if (f == 0)
        return " 0";
    const std::string sign = f < 0 ? "-" : " ";
    Decimal x = exact_decimal(std::fabs(f));
    while (x.digits.size() < 8)
        x.digits.push_back(0);
    // Seven digits as a whole number, plus one when the eighth is 5 or more.
    long kept = 0;
    for (int i = 0; i < 7; ++i)
        kept = kept * 10 + x.digits[static_cast<size_t>(i)];
    int exp10 = x.point - 7;  // value ~ kept * 10^exp10
    if (x.digits[7] >= 5)
        ++kept;
    if (kept == 10000000) {
        kept = 1000000;
        ++exp10;
    }
    while (kept % 10 == 0) {
        kept /= 10;
        ++exp10;
    }
    const std::string d = std::to_string(kept);
    const int n = static_cast<int>(d.size());
    const int lead = exp10 + n;  // digits before the point
    if (lead > 7 || exp10 < -7) {
        std::string mant = d.substr(0, 1);
        if (n > 1) {
            mant += '.';
            mant += d.substr(1);
        }
        const int shown = lead - 1;
        const std::string mag = std::to_string(shown < 0 ? -shown : shown);
        return sign + mant + (shown < 0 ? "E-" : "E+") + (mag.size() < 2 ? "0" : "") + mag;
    }
    if (lead >= n)
        return sign + d + std::string(static_cast<size_t>(lead - n), '0');
    if (lead > 0)
        return sign + d.substr(0, static_cast<size_t>(lead)) + "." + d.substr(static_cast<size_t>(lead));
    return sign + "." + std::string(static_cast<size_t>(-lead), '0') + d;
}

TEST(NumberText, AgreesWithExactReferenceOverRandomSingles)
{
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<uint32_t> any_bits;
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        uint32_t bits = any_bits(gen);
        if (i % 4 == 0)
            bits &= 0x807FFFFFu;  // every fourth a denormal
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f))
            continue;
        ASSERT_EQ(number_text(f), reference_text(f)) << "bits 0x" << std::hex << bits;
        ++checked;
    }
    // Ordinary magnitudes as well, where the fixed form is used.
    std::uniform_real_distribution<double> log_scale(-9.0, 9.0);
    for (int i = 0; i < 20000; ++i) {
        const float f = static_cast<float>(std::pow(10.0, log_scale(gen)));
        ASSERT_EQ(number_text(f), reference_text(f)) << "value " << static_cast<double>(f);
        ++checked;
    }
    EXPECT_GT(checked, 39000);
}

// Exact halves of the seventh digit are rare among random bits; runs of
// consecutive singles where they are dense (every 8th of the binade above
// 2^20, halves of tens above 2^23, halves of thousandths near 65536), and
// the decades on either side, cover them.
TEST(NumberText, AgreesWithExactReferenceOnRunsOfConsecutiveSingles)
{
    const float starts[] = {1048576.0f, 1234560.0f, 8388600.0f, 9999000.0f, 10000000.0f, 16777000.0f,
                            65536.0f,   99990.0f,   123456.0f,  0.5f,       1.0f,        0.0009999f};
    for (const float start : starts) {
        uint32_t bits;
        std::memcpy(&bits, &start, sizeof bits);
        for (uint32_t i = 0; i < 2000; ++i) {
            const uint32_t b = bits + i;
            float f;
            std::memcpy(&f, &b, sizeof f);
            ASSERT_EQ(number_text(f), reference_text(f)) << "value " << static_cast<double>(f);
            ASSERT_EQ(number_text(-f), reference_text(-f)) << "value " << -static_cast<double>(f);
        }
    }
}

}  // namespace
