#include "model/coherent_engine.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

double inverse_d_squared(const std::array<double, 6>& g, int h, int k, int l)
{
    return g[0] * h * h + g[1] * k * k + g[2] * l * l + 2.0 * (g[3] * h * k + g[4] * h * l + g[5] * k * l);
}

// f(s) + f' + i f'' of one curve at s^2 = (sin theta / lambda)^2.
void curve_value(const ScatteringCurve& c, double s_squared, double& real, double& imaginary)
{
    double f = c.c;
    for (size_t i = 0; i < 4; ++i)
        f += c.a[i] * std::exp(-c.b[i] * s_squared);
    real = f + c.f_prime;
    imaginary = c.f_double_prime;
}

double temperature_factor(const Scatterer& atom, double s_squared, int h, int k, int l)
{
    if (!atom.anisotropic)
        return std::exp(-atom.b_iso * s_squared);
    const auto& b = atom.beta;
    return std::exp(-(b[0] * h * h + b[1] * k * k + b[2] * l * l + 2.0 * (b[3] * h * k + b[4] * h * l + b[5] * k * l)));
}

}  // namespace

// The direct sum over every atom for every (h, k, l) in the box
// |h| <= a / d_min, |k| <= b / d_min, |l| <= c / d_min.
std::vector<EngineReflection> compute_reflections(const EngineInput& in, const EngineProgress& progress)
{
    std::vector<EngineReflection> found;
    const double limit = in.inverse_d_max * in.inverse_d_max;
    const int hmax = static_cast<int>(std::floor(in.a * in.inverse_d_max)) + 1;
    const int kmax = static_cast<int>(std::floor(in.b * in.inverse_d_max)) + 1;
    const int lmax = static_cast<int>(std::floor(in.c * in.inverse_d_max)) + 1;
    std::vector<double> fr(in.curves.size()), fi(in.curves.size());
    for (int h = -hmax; h <= hmax; ++h) {
        if (progress)
            progress(h + hmax, 2 * hmax + 1);
        for (int k = -kmax; k <= kmax; ++k)
            for (int l = -lmax; l <= lmax; ++l) {
                if (h == 0 && k == 0 && l == 0)
                    continue;
                const double q = inverse_d_squared(in.reciprocal_metric, h, k, l);
                if (!(q <= limit) || !(q > 0))
                    continue;
                const double s_squared = q / 4.0;
                for (size_t c = 0; c < in.curves.size(); ++c)
                    curve_value(in.curves[c], s_squared, fr[c], fi[c]);
                double a = 0, b = 0;
                for (const Scatterer& atom : in.atoms) {
                    const double w = atom.occupancy * temperature_factor(atom, s_squared, h, k, l);
                    const double phase = kTwoPi * (h * atom.x + k * atom.y + l * atom.z);
                    const double cs = std::cos(phase), sn = std::sin(phase);
                    const auto curve = static_cast<size_t>(atom.curve);
                    // (fr + i fi)(cos + i sin)
                    a += w * (fr[curve] * cs - fi[curve] * sn);
                    b += w * (fr[curve] * sn + fi[curve] * cs);
                }
                EngineReflection r;
                r.h = static_cast<int16_t>(h);
                r.k = static_cast<int16_t>(k);
                r.l = static_cast<int16_t>(l);
                r.d = 1.0 / std::sqrt(q);
                r.f_squared = a * a + b * b;
                found.push_back(r);
            }
    }
    if (progress)
        progress(2 * hmax + 1, 2 * hmax + 1);
    return found;
}
