#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/bragg.h"

TEST(BraggAngle, DiffractsOnlyWhereTheWavelengthIsBelowTwiceASpacing)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float wavelength, d;
        bool diffracts;
        const char* why;
    };
    const Case cases[] = {
        {1.540562f, 0.7702811f, true, "just above half the wavelength"},
        {1.540562f, 0.770281f, false, "2d equals the wavelength exactly: grazing"},
        {1.540562f, 0.7702809f, false, "below half the wavelength"},
        {1.5f, 0.75f, false, "grazing"},
        {1.540562f, 2.3094011f, true, "ordinary spacing"},
        {1.540562f, 1e30f, true, "huge spacing"},
        {1.540562f, kInf, false, "no finite spacing"},
        {1.540562f, kNan, false, "no real spacing"},
        {1.540562f, 0.0f, false, "zero spacing"},
        {1.540562f, -0.0f, false, "negative zero spacing"},
        {1.540562f, -2.0f, false, "negative spacing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diffracts(c.wavelength, c.d), c.diffracts) << c.why;
}

TEST(BraggAngle, SetsThetaWhereItDiffractsAndOtherwiseKeepsIt)
{
    RunState s;
    struct Case {
        float wavelength, d;
        float theta;  // expected, starting from 0.25
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.52359879f},                            // arcsin(1/2) = pi/6
        {1.0f, 0.5f, 0.25f},                                  // wavelength = 2d: divisor 0
        {1.0f, 0.4f, 0.25f},                                  // wavelength > 2d
        {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f},  // no spacing
    };
    for (const Case& c : cases) {
        s.current.d = c.d;
        float theta = 0.25f;
        bragg_angle(s, c.wavelength, theta);
        EXPECT_EQ(theta, c.theta) << "lambda " << c.wavelength << " d " << c.d;
    }
}
