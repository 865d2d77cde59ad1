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

// y[i] = fixed_exp(x[i]) for i < n, bit for bit, many at once: where every
// |x[i]| <= 700 (2^k then a normal number) the loop runs without a branch
// and vectorises, one body per instruction set, each lane's arithmetic
// that of fixed_exp.
void fixed_exp_array(const double* x, double* y, size_t n);

// cos(2 pi t) and sin(2 pi t): t reduced exactly to the nearest quarter
// turn, q quarters and a remainder |u| <= 1/8 turn, the series of cos and
// sin at a = 2 pi u (to a^16 and a^15), then turned by q right angles.
void fixed_turn(double t, double& cosine, double& sine);
