#include "model/coherent_engine_reach.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

// V = abc sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma)
double cell_volume_of(const LatticeParameters& cell)
{
    const double ca = std::cos(cell.alpha * kPi / 180), cb = std::cos(cell.beta * kPi / 180),
                 cg = std::cos(cell.gamma * kPi / 180);
    const double root = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    return static_cast<double>(cell.a) * cell.b * cell.c * std::sqrt(std::max(root, 0.0));
}

}  // namespace

double inverse_d_limit(float lambda, double two_theta_max)
{
    if (two_theta_max >= 180)
        return 2.0 / static_cast<double>(lambda);
    return 2.0 * std::sin(two_theta_max / 2 * kPi / 180) / static_cast<double>(lambda);
}

int64_t coherent_reflection_estimate(const LatticeParameters& cell, double inverse_d_max)
{
    const double n = 4.0 / 3.0 * kPi * std::pow(inverse_d_max, 3) * std::fabs(cell_volume_of(cell));
    if (!std::isfinite(n) || n >= 9e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::llround(n));
}

std::string coherent_size_refusal(const LatticeParameters& cell, float lambda, double two_theta_max)
{
    const int64_t n = coherent_reflection_estimate(cell, inverse_d_limit(lambda, two_theta_max));
    if (n <= kMaxCoherentReflections)
        return {};
    // The 1/d within which the limit's reflections lie, and its angle:
    //   r = (3 N / (4 pi V))^(1/3),  2 theta = 2 asin(r lambda / 2).
    const double v = std::fabs(cell_volume_of(cell));
    const double r = std::cbrt(3.0 * static_cast<double>(kMaxCoherentReflections) / (4.0 * kPi * v));
    const double reach = 2.0 * std::asin(std::min(1.0, r * lambda / 2.0)) * 180.0 / kPi;
    const double shown = std::floor(reach * 10) / 10;
    char text[400];
    std::snprintf(text, sizeof text,
                  "--coherent: this cell and wavelength have about %lld reflections up to 2theta = %g degrees, "
                  "more than the %lld the model computes; they reach 2theta = %.1f degrees: run with "
                  "--two-theta-max %.1f (or less)",
                  static_cast<long long>(n), std::min(two_theta_max, 180.0), static_cast<long long>(kMaxCoherentReflections),
                  shown, shown);
    return text;
}
