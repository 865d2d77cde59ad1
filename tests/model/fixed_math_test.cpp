// e^x and e^(2 pi i t) against the C library's within a few units in the
// last place, and exact where the value is.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/fixed_math.h"

namespace {

double ulps(double value, double reference)
{
    const double unit = std::nextafter(std::fabs(reference), std::numeric_limits<double>::infinity()) - std::fabs(reference);
    return std::fabs(value - reference) / unit;
}

}  // namespace

TEST(FixedMath, ExpAgreesWithTheLibraryAndItsLimits)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> x(-740.0, 709.0);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const double v = i % 2 == 0 ? x(rng) : x(rng) / 700.0;
        const double reference = std::exp(v);
        if (reference < std::numeric_limits<double>::min())
            EXPECT_NEAR(fixed_exp(v), reference, 2 * std::numeric_limits<double>::denorm_min()) << v;
        else
            worst = std::max(worst, ulps(fixed_exp(v), reference));
    }
    EXPECT_LT(worst, 2.0);
    EXPECT_EQ(fixed_exp(0.0), 1.0);
    EXPECT_EQ(fixed_exp(-800.0), 0.0);
    EXPECT_EQ(fixed_exp(710.0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(fixed_exp(std::nan(""))));
}

// Many at once, bit for bit as one at a time: every length up to a few
// vectors (the loop's remainders), values across the range, and ones beyond
// |x| = 700 (subnormal results, overflow, NaN) mixed in.
TEST(FixedMath, ExpArrayIsFixedExpBitForBit)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> x(-700.0, 700.0), small(-40.0, 0.0);
    for (size_t n = 0; n <= 37; ++n)
        for (const bool beyond : {false, true}) {
            std::vector<double> in(n), out(n, -1.0);
            for (size_t i = 0; i < n; ++i)
                in[i] = i % 3 == 0 ? x(rng) : small(rng);
            if (beyond && n > 0) {
                const double odd[] = {-745.5, 709.9, -800.0, std::nan(""), 701.0, -0.0};
                for (size_t i = 0; i < n; i += 5)
                    in[i] = odd[(i / 5) % 6];
            }
            fixed_exp_array(in.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i) {
                const double one = fixed_exp(in[i]);
                if (std::isnan(one))
                    EXPECT_TRUE(std::isnan(out[i]));
                else
                    EXPECT_EQ(out[i], one) << in[i];
            }
        }
}

TEST(FixedMath, TurnAgreesWithTheLibraryAndIsExactAtQuarterTurns)
{
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> t(-300.0, 300.0);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const double v = t(rng);
        double c = 0, s = 0;
        fixed_turn(v, c, s);
        // The library's at the same reduced angle; errors relative to 1.
        const double a = 6.283185307179586476925 * (v - std::nearbyint(v));
        worst = std::max({worst, std::fabs(c - std::cos(a)) / 0x1p-53, std::fabs(s - std::sin(a)) / 0x1p-53});
    }
    EXPECT_LT(worst, 4.0);
    const double quarters[][3] = {{0, 1, 0}, {0.25, 0, 1}, {0.5, -1, 0}, {-0.25, 0, -1}, {3.75, 0, -1}, {-7, 1, 0}};
    for (const auto& q : quarters) {
        double c = 9, s = 9;
        fixed_turn(q[0], c, s);
        EXPECT_EQ(c, q[1]) << q[0];
        EXPECT_EQ(s, q[2]) << q[0];
    }
}
