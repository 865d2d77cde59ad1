// e^x and e^(2 pi i t) computed the same on every machine: plain double
// arithmetic with every product and sum rounded as written, where the C
// library picks a variant per processor (with or without fused
// multiply-adds) whose last bits may differ. Within about one unit in the
// last place of the exact values.
#pragma once

#include <cstddef>

// e^x: x = k ln 2 + r, |r| <= ln 2 / 2 (Cody and Waite's split of ln 2,
// as in fdlibm), e^r by its Taylor series to r^13, then 2^k e^r.
double fixed_exp(double x);

// The constants of fixed_exp, for the engine's lanes that compute it alike.
namespace fixed_exp_terms {
// ln 2 = kLn2High + kLn2Low, kLn2High with its low 32 bits zero so that
// k kLn2High is exact for |k| < 2^11.
constexpr double kInverseLn2 = 1.44269504088896338700e+00;
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
// 1/m! for m = 0 ... 13, the Horner's rule coefficients from 1/13! down.
constexpr double kInverseFactorial[14] = {1.0,        1.0,         1.0 / 2,        1.0 / 6,        1.0 / 24,
                                          1.0 / 120,  1.0 / 720,   1.0 / 5040,     1.0 / 40320,    1.0 / 362880,
                                          1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800.0};
// Where x = k ln 2 + r has 2^k a normal double: here the series and the
// power need no special case.
constexpr double kPlainLow = -708.0, kPlainHigh = 709.0;
}  // namespace fixed_exp_terms

// y[i] = fixed_exp(x[i]) for i < n, bit for bit, many at once: where every
// |x[i]| <= 700 (2^k then a normal number) the loop runs without a branch
// and vectorises, one body per instruction set, each lane's arithmetic
// that of fixed_exp.
void fixed_exp_array(const double* x, double* y, size_t n);

// cos(2 pi t) and sin(2 pi t): t reduced exactly to the nearest quarter
// turn, q quarters and a remainder |u| <= 1/8 turn, the series of cos and
// sin at a = 2 pi u (to a^16 and a^15), then turned by q right angles.
void fixed_turn(double t, double& cosine, double& sine);
