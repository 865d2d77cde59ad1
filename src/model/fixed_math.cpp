#include "model/fixed_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// std::nearbyint in the default rounding (to nearest, ties to even), without
// a call: adding and taking away 1.5 x 2^52 rounds any |v| < 2^51 to an
// integer, exactly as the rounding mode rounds; copysign keeps the sign of a
// zero result as nearbyint does.
double nearest_integer(double v)
{
    constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
    if (!(std::fabs(v) < 2251799813685248.0))      // 2^51; NaN and infinities too
        return std::nearbyint(v);
    return std::copysign((v + kShift) - kShift, v);
}

// 2^k sum, as std::ldexp rounds it: where 2^k is a normal double the product
// is exact or rounded once, like ldexp's result.
double times_power_of_two(double sum, int k)
{
    if (k < -1022 || k > 1023)
        return std::ldexp(sum, k);
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double scale = 0;
    std::memcpy(&scale, &bits, sizeof scale);
    return sum * scale;
}

// e^r = 1 + r + r^2/2! + ... + r^13/13!, by Horner's rule.
[[gnu::always_inline]] inline double exp_series(double r)
{
    using namespace fixed_exp_terms;
    double sum = kInverseFactorial[13];
    for (int m = 12; m >= 0; --m)
        sum = sum * r + kInverseFactorial[m];
    return sum;
}

}  // namespace

double fixed_exp(double x)
{
    if (std::isnan(x))
        return x;
    if (x > 709.8)
        return std::numeric_limits<double>::infinity();
    if (x < -746.0)
        return 0.0;
    using namespace fixed_exp_terms;
    const double k = nearest_integer(x * kInverseLn2);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    return times_power_of_two(exp_series(r), static_cast<int>(k));
}

// The branch-free body for |x| <= 700: nearest_integer by the shift (|v| <
// 2^51), 2^k built from its bits (k + 1023 in [13, 2033]), as in fixed_exp;
// any other x afterwards by fixed_exp itself.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void fixed_exp_array(const double* x, double* y, size_t n)
{
    using namespace fixed_exp_terms;
    constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
    int outside = 0;
    for (size_t i = 0; i < n; ++i) {
        outside |= !(std::fabs(x[i]) <= 700.0);
        const double xi = std::fabs(x[i]) <= 700.0 ? x[i] : 0.0;
        const double v = xi * kInverseLn2;
        const double k = std::copysign((v + kShift) - kShift, v);
        const double r = (xi - k * kLn2High) - k * kLn2Low;
        // k + 1023 in the low bits of 2^52 + k + 1023, moved up to the exponent.
        const double biased = k + (1023.0 + 4503599627370496.0);
        uint64_t bits = 0;
        std::memcpy(&bits, &biased, sizeof bits);
        bits <<= 52;
        double scale = 0;
        std::memcpy(&scale, &bits, sizeof scale);
        y[i] = exp_series(r) * scale;
    }
    if (outside)
        for (size_t i = 0; i < n; ++i)
            if (!(std::fabs(x[i]) <= 700.0))
                y[i] = fixed_exp(x[i]);
}

void fixed_turn(double t, double& cosine, double& sine)
{
    // Exact steps: the whole turns, then the quarter turns.
    const double f = t - nearest_integer(t);
    const double quarters = nearest_integer(4.0 * f);
    const double u = 4.0 * f - quarters;  // quarter turns, |u| <= 1/2
    const double a = u * 1.57079632679489661923;
    const double a2 = a * a;
    // cos a = sum (-1)^n a^2n / (2n)!, sin a = a sum (-1)^n a^2n / (2n + 1)!
    static constexpr double kCos[9] = {1.0,          -1.0 / 2,        1.0 / 24,          -1.0 / 720,
                                       1.0 / 40320,  -1.0 / 3628800,  1.0 / 479001600,   -1.0 / 87178291200.0,
                                       1.0 / 20922789888000.0};
    static constexpr double kSin[8] = {1.0,         -1.0 / 6,          1.0 / 120,           -1.0 / 5040,
                                       1.0 / 362880, -1.0 / 39916800,  1.0 / 6227020800.0,  -1.0 / 1307674368000.0};
    double c = kCos[8], s = kSin[7];
    for (int n = 7; n >= 0; --n)
        c = c * a2 + kCos[n];
    for (int n = 6; n >= 0; --n)
        s = s * a2 + kSin[n];
    s *= a;
    switch ((static_cast<int>(quarters) % 4 + 4) % 4) {
    case 0:
        cosine = c;
        sine = s;
        break;
    case 1:
        cosine = -s;
        sine = c;
        break;
    case 2:
        cosine = -c;
        sine = -s;
        break;
    default:
        cosine = s;
        sine = -c;
        break;
    }
}
