// How far the coherent model reaches for a crystal and a wavelength: the 1/d
// limit of a 2 theta limit, the number of reflections within it, and the
// refusal of a run too large to compute.
#pragma once

#include <cstdint>
#include <string>

#include "model/crystal.h"

// The most reflections (every member of the sphere) a coherent run takes.
constexpr int64_t kMaxCoherentReflections = 100'000'000;

// 1/d of the highest angle: 2 sin(theta_max) / lambda, theta_max half of
// two_theta_max (degrees); 2 / lambda at 180.
double inverse_d_limit(float lambda, double two_theta_max);

// Reflections within 1/d <= r of the crystal's own cell: (4/3) pi r^3 V,
// V = 1 / sqrt(det G*).
int64_t coherent_reflection_estimate(const Crystal& crystal, double inverse_d_max);

// Empty, or the message refusing a run with more than the limit of
// reflections: their number, the 2 theta the limit reaches and the option
// that asks for it.
std::string coherent_size_refusal(const Crystal& crystal, float lambda, double two_theta_max);
