#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "model/intensity.h"

namespace {

int16_t multiplicity_of(const char* system, float cls)
{
    RunState s;
    s.crystal_system = system;
    s.current.cls = cls;
    multiplicity(s, 3);
    return s.peaks[3].multiplicity;
}

}  // namespace

TEST(Intensity, MultiplicityBySystemAndClassCode)
{
    struct Case {
        const char* system;
        std::array<int16_t, 9> by_code;  // codes 0 to 8; 0 and 8 are unused codes
    };
    const Case cases[] = {
        {"cubic", {24, 48, 24, 24, 12, 8, 6, 24, 24}},
        {"tetragonal", {8, 16, 8, 8, 8, 4, 4, 2, 8}},
        {"hexagonal", {12, 24, 12, 12, 12, 6, 6, 2, 12}},
        {"orthorhombic", {4, 8, 4, 4, 4, 2, 2, 2, 4}},
        {"monoclinic", {2, 4, 2, 2, 1, 2, 2, 2, 2}},
        {"triclinic", {2, 2, 1, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases)
        for (int16_t code = 0; code <= 8; ++code)
            EXPECT_EQ(multiplicity_of(c.system, code), c.by_code[static_cast<size_t>(code)])
                << c.system << " class " << code;
    // A code that is not a whole number matches no class.
    EXPECT_EQ(multiplicity_of("cubic", 1.5f), 24);
}

TEST(Intensity, IntensitiesFromLpMultiplicityAndStructureFactor)
{
    RunState s;
    s.current.f_squared = 66.234f;
    Peak& p = s.peaks[2];
    p.lorentz_polarisation = 7.6493058f;
    p.multiplicity = 8;
    peak_intensities(s, 2);
    // (7.64930582 * 8) * 66.2340012 = 4053.15304..., as a single 4053.15308
    EXPECT_EQ(p.intensity_1, 4053.15308f);
    // 4053.15308 * 0.600000024 = 2431.89194..., as a single 2431.89185
    EXPECT_EQ(p.intensity_2, 2431.89185f);
    EXPECT_EQ(s.max_intensity, p.intensity_1);
}

TEST(Intensity, MaximumKeepsTheLargestPrimaryIntensity)
{
    RunState s;
    const float f_squared[] = {10.0f, 30.0f, 20.0f};
    for (int16_t n = 1; n <= 3; ++n) {
        s.current.f_squared = f_squared[n - 1];
        s.peaks[n].lorentz_polarisation = 1.0f;
        s.peaks[n].multiplicity = 2;
        peak_intensities(s, n);
    }
    EXPECT_EQ(s.max_intensity, 60.0f);
    EXPECT_EQ(s.peaks[3].intensity_1, 40.0f);
}

TEST(Intensity, LorentzPolarisationUsesThePrimaryAngleOnly)
{
    RunState s;
    s.current.theta_1 = 0.34005767f;
    s.current.theta_2 = 1.0f;
    lorentz_polarisation(s, 1);
    EXPECT_EQ(s.peaks[1].lorentz_polarisation, 7.6493058f);
}
