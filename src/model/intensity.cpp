#include "model/intensity.h"

#include <array>
#include <cmath>
#include <string_view>

namespace {

// Per crystal system the multiplicity of class codes 1 to 7 (0 where the
// system's table has no such class) and the value for any other code.
struct MultiplicityRule {
    std::string_view system;
    int16_t other;
    std::array<int16_t, 8> by_class;  // entry 0 unused
};

constexpr std::array<MultiplicityRule, 6> kMultiplicities{{
    {"cubic", 24, {0, 48, 24, 24, 12, 8, 6, 0}},         // hkl hhl 0kl 0kk hhh 00l
    {"tetragonal", 8, {0, 16, 8, 8, 8, 4, 4, 2}},        // hkl hhl 0kl hk0 hh0 0k0 00l
    {"hexagonal", 12, {0, 24, 12, 12, 12, 6, 6, 2}},     // hkl hhl 0kl hk0 hh0 0k0 00l
    {"orthorhombic", 4, {0, 8, 4, 4, 4, 2, 2, 2}},       // by the number of zero indices
    {"monoclinic", 2, {0, 4, 2, 2, 1, 0, 0, 0}},         // hkl h0l 0k0, then h00 00l 0kl hk0
    {"triclinic", 2, {0, 2, 1, 0, 0, 0, 0, 0}},          // no zero index, some zero index
}};

// The second peak line is 60 per cent of the first.
constexpr float kSecondaryShare = 0.6f;

}  // namespace

void multiplicity(RunState& s, int16_t n)
{
    for (const MultiplicityRule& rule : kMultiplicities) {
        if (s.crystal_system != rule.system)
            continue;
        int16_t m = rule.other;
        for (int16_t code = 1; code <= 7; ++code)
            if (s.current.cls == static_cast<float>(code) && rule.by_class[code] != 0)
                m = rule.by_class[code];
        s.peaks[n].multiplicity = m;
        return;
    }
}

float lorentz_polarisation_factor(float theta_1)
{
    const double theta = theta_1;
    const double cos_2theta = std::cos(2.0 * theta);
    return static_cast<float>((cos_2theta * cos_2theta + 1.0) / (std::sin(theta) * std::sin(2.0 * theta)));
}

void lorentz_polarisation(RunState& s, int16_t n)
{
    s.peaks[n].lorentz_polarisation = lorentz_polarisation_factor(s.current.theta_1);
}

bool peak_intensities(RunState& s, int16_t n) { return peak_intensities(s, s.peaks[static_cast<size_t>(n)]); }

bool peak_intensities(RunState& s, Peak& p)
{
    p.intensity_1 = static_cast<float>(static_cast<double>(p.lorentz_polarisation) * p.multiplicity * s.current.f_squared);
    p.intensity_2 = static_cast<float>(static_cast<double>(p.intensity_1) * kSecondaryShare);
    if (!std::isfinite(p.intensity_1) || !std::isfinite(p.intensity_2))
        return false;
    if (p.intensity_1 > s.max_intensity)
        s.max_intensity = p.intensity_1;
    return true;
}
