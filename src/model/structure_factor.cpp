#include "model/structure_factor.h"

#include <algorithm>
#include <cmath>

namespace {

// Coefficients of the fit, held in single precision.
constexpr float kP1s1 = 3.778f, kP1s2 = 79.19f, kP1s0 = 0.095f, kP1s3 = 228.0f, kP1s4 = 247.0f, kP1s5 = 93.0f;
constexpr float kP2s0 = 1.03741f, kP2s1 = 0.685253f, kP2s2 = 1.480375f, kP2s3 = 2.961014f, kP2s4 = 1.43368f;

}  // namespace

ScatteringFit scattering_fit(float s)
{
    const double x = s;
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
    ScatteringFit fit;
    fit.p1 = static_cast<float>(((kP1s1 * x - kP1s2 * x2) - kP1s0) + (kP1s3 * x3 - kP1s4 * x4) + kP1s5 * x5);
    fit.p2 = static_cast<float>(((kP2s0 - kP2s1 * x) - kP2s2 * x2) + (kP2s3 * x3 - kP2s4 * x4));
    return fit;
}

void scattering_factor(RunState& s, int16_t e)
{
    const float sin_over_lambda =
        static_cast<float>(std::sin(static_cast<double>(s.current.theta_1)) / s.radiation.primary);
    const ScatteringFit fit = scattering_fit(sin_over_lambda);
    s.scattering[e] = static_cast<float>(static_cast<double>(s.elements[e].z) * fit.p2 + fit.p1);
}

void structure_factor_squared(RunState& s)
{
    const double two_pi = 2.0 * static_cast<double>(s.pi);
    const double h = s.current.h, k = s.current.k, l = s.current.l;
    float f_squared = 0.0f;
    const int16_t elements = std::min(s.element_count, kMaxElements);  // none when 0 or fewer
    for (int16_t e = 1; e <= elements; ++e) {
        float a = 0.0f, b = 0.0f;
        scattering_factor(s, e);
        const double f = s.scattering[e];
        const ElementEntry& element = s.elements[e];
        const int16_t atoms = std::min(element.atom_count, kMaxAtoms);
        for (int16_t j = 1; j <= atoms; ++j) {
            const Position& p = element.positions[j];
            const float phase = static_cast<float>(p.x * h + p.y * k + p.z * l);
            const double angle = two_pi * phase;
            a = static_cast<float>(std::cos(angle) * f + a);
            b = static_cast<float>(std::sin(angle) * f + b);
        }
        const double modulus = static_cast<double>(a) * a + static_cast<double>(b) * b;
        f_squared = static_cast<float>(std::floor(modulus * 1000.0) / 1000.0 + f_squared);
    }
    s.current.f_squared = f_squared;
}
