// Hand-made phases and seeded synthetic patterns for the whole-pattern fit's
// tests and benchmark: lines of a cubic or tetragonal cell enumerated from
// their indices with the closed spacing formulas, a made-up |F|^2, and
// counts drawn by the instrument profile, with Poisson noise or without.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/fit_problem.h"
#include "model/instrument_profile.h"

namespace fit_fixture {

// 1/d^2 = (h^2 + k^2)/a^2 + l^2/c^2 (tetragonal; cubic with c = a).
inline PowderPattern tetragonal_lines(double a, double c, double max_two_theta, double f_squared_falloff = 0.05,
                                      const char* system = "tetragonal")
{
    const double l1 = 1.540593, l2 = 1.544414;  // Cu K-alpha-1, K-alpha-2
    const bool cubic = std::string(system) == "cubic";
    // Reflections grouped by the quantities their spacing depends on.
    std::map<std::pair<int, int>, std::pair<int, std::array<int, 3>>> groups;
    const int n = static_cast<int>(2.0 * std::max(a, c) / l1) + 1;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l) {
                if (h == 0 && k == 0 && l == 0)
                    continue;
                const std::pair<int, int> key =
                    cubic ? std::make_pair(h * h + k * k + l * l, 0) : std::make_pair(h * h + k * k, l * l);
                auto& g = groups[key];
                if (g.first++ == 0 || (h >= k && k >= l && l >= 0))
                    g.second = {std::abs(h), std::abs(k), std::abs(l)};
            }
    PowderPattern p;
    p.crystal_system = system;
    p.wavelength_1 = l1, p.wavelength_2 = l2;
    for (const auto& [key, g] : groups) {
        const double q = cubic ? key.first / (a * a) : key.first / (a * a) + key.second / (c * c);
        const double d = 1.0 / std::sqrt(q);
        const double s = l1 / (2.0 * d);
        if (s >= std::sin(max_two_theta * std::numbers::pi / 360.0))
            continue;
        PatternLine line;
        line.d = d;
        line.h = g.second[0], line.k = g.second[1], line.l = g.second[2];
        const double theta = std::asin(s);
        line.two_theta_1 = 2.0 * theta * 180.0 / std::numbers::pi;
        line.two_theta_2 = 2.0 * std::asin(l2 / (2.0 * d)) * 180.0 / std::numbers::pi;
        line.multiplicity = g.first;
        line.f_squared = g.first * (400.0 * std::exp(-f_squared_falloff * key.first - f_squared_falloff * key.second) + 10.0);
        const double c2 = std::cos(2.0 * theta);
        line.lorentz_polarisation = (1.0 + c2 * c2) / (std::sin(theta) * std::sin(2.0 * theta));
        line.intensity_1 = line.f_squared * line.lorentz_polarisation;
        p.lines.push_back(line);
    }
    std::sort(p.lines.begin(), p.lines.end(),
              [](const PatternLine& x, const PatternLine& y) { return x.two_theta_1 < y.two_theta_1; });
    return p;
}

inline CrystalCell cell_of(double a, double c) { return CrystalCell{a, a, c, 90, 90, 90}; }

struct Synthetic {
    std::vector<double> two_theta, counts, esd;
};

// The expected counts: background (rising by 30 % over the range) + sum_p
// scale_p * sample_pattern(phase_p), on the grid of s.two_theta (filled).
inline std::vector<double> expected_counts(Synthetic& s, const std::vector<std::pair<PowderPattern, double>>& phases,
                                           const InstrumentProfile& profile, double start, double end, double step,
                                           double background)
{
    for (double t = start; t <= end + 1e-9; t += step)
        s.two_theta.push_back(t);
    std::vector<double> mean(s.two_theta.size());
    for (size_t i = 0; i < mean.size(); ++i)
        mean[i] = background * (1.0 + 0.3 * (s.two_theta[i] - start) / (end - start));
    for (const auto& [lines, scale] : phases) {
        const std::vector<double> c = sample_pattern(lines, profile, s.two_theta);
        for (size_t i = 0; i < mean.size(); ++i)
            mean[i] += scale * c[i];
    }
    return mean;
}

// The expected counts themselves, without noise; esd = sqrt(counts).
inline Synthetic noise_free(const std::vector<std::pair<PowderPattern, double>>& phases,
                            const InstrumentProfile& profile, double start, double end, double step, double background)
{
    Synthetic s;
    s.counts = expected_counts(s, phases, profile, start, end, step, background);
    for (double m : s.counts)
        s.esd.push_back(std::sqrt(m));
    return s;
}

// The expected counts drawn as Poisson numbers from a seeded generator;
// esd = sqrt(counts), 1 for 0.
inline Synthetic synthetic(const std::vector<std::pair<PowderPattern, double>>& phases,
                           const InstrumentProfile& profile, double start, double end, double step,
                           double background, unsigned seed)
{
    Synthetic s;
    const std::vector<double> mean = expected_counts(s, phases, profile, start, end, step, background);
    std::mt19937 gen(seed);
    for (double m : mean) {
        std::poisson_distribution<long> draw(m);
        const double n = static_cast<double>(draw(gen));
        s.counts.push_back(n);
        s.esd.push_back(n > 0 ? std::sqrt(n) : 1.0);
    }
    return s;
}

}  // namespace fit_fixture
