#include "report/peak_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// 4 x arctan 1 rounded to single.
const float kPi = static_cast<float>(4.0 * std::atan(1.0));

// Bragg angles (radians) written with nine digits, which names one single
// each; the comments give 2theta = theta x 360 / pi in degrees.
constexpr float kTheta28_4437 = 0.248218119f;
constexpr float kTheta28_5169 = 0.248856902f;
constexpr float kTheta47_3021 = 0.412788719f;
constexpr float kTheta47_4262 = 0.413871676f;
constexpr float kTheta28_4499 = 0.248272225f;

TEST(PeakLine, WorkedExampleLayout)
{
    EXPECT_EQ(peak_line_text(kTheta28_4437, kTheta28_5169, kPi, 1, 1, 1), "  28.44     28.51      1 1 1      ");
    // 47.30 loses its trailing zero; the blanks keep the columns in place.
    EXPECT_EQ(peak_line_text(kTheta47_3021, kTheta47_4262, kPi, 2, 2, 0), "  47.3      47.42      2 2 0      ");
}

TEST(PeakLine, AnglesAreCutNotRounded)
{
    // 28.4499 degrees gives 28.44.
    const std::string line = peak_line_text(kTheta28_4499, kTheta28_4499, kPi, 0, 0, 4);
    EXPECT_EQ(line, "  28.44     28.44      0 0 4      ");
    EXPECT_EQ(line.substr(22, 6), " 0 0 4");  // columns 23 to 28
}

TEST(PeakLine, ShortAngleTextsArePaddedToTheirFields)
{
    // Singles just above 5.5 and 0.5 degrees: 550.00003 and 50.0000036
    // hundredths before the cut.
    const float theta_5_5 = 0.0479965582f;
    const float theta_0_5 = 0.00436332356f;
    const std::string line = peak_line_text(theta_5_5, theta_0_5, kPi, 3, 0, 7);
    EXPECT_EQ(line, "  5.5       .5         3 0 7      ");
    ASSERT_EQ(line.size(), 34u);
    EXPECT_EQ(line.substr(1, 10), " 5.5      ");   // six blanks after the text
    EXPECT_EQ(line.substr(11, 11), " .5        ");  // secondary field from column 12
    EXPECT_EQ(peak_line_text(theta_0_5, theta_5_5, kPi, 1, 0, 0), "  .5        5.5        1 0 0      ");
    // The widest angle text, seven characters.
    EXPECT_EQ(peak_line_text(1.57070911f, 1.57070911f, kPi, 7, 7, 7), "  179.99    179.99     7 7 7      ");
}

TEST(PeakLine, AngleStoredAsFiveAndAHalfCanPrintAsFiveFortyNine)
{
    // The single nearest to 5.5 degrees in radians. theta x 360 / pi is
    // 5.4999998577 before it is stored, so the stored 2theta rounds to
    // exactly 5.5, but the cut works on 549.99998577 hundredths.
    const float theta = 0.0479965545f;
    const float stored_two_theta =
        static_cast<float>(static_cast<double>(theta) * 360.0 / static_cast<double>(kPi));
    ASSERT_EQ(stored_two_theta, 5.5f);
    EXPECT_EQ(peak_line_text(theta, theta, kPi, 1, 0, 0), "  5.49      5.49       1 0 0      ");
}

TEST(PeakLine, BuildStoresTheCurrentReflectionsLineInItsEntry)
{
    RunState s;
    s.pi = kPi;
    s.current.theta_1 = kTheta28_4437;
    s.current.theta_2 = kTheta28_5169;
    s.current.h = 1;
    s.current.k = 1;
    s.current.l = 1;
    build_peak_line(s, 3);
    EXPECT_EQ(s.peaks[3].line, "  28.44     28.51      1 1 1      ");
    EXPECT_TRUE(s.peaks[2].line.empty());
    EXPECT_TRUE(s.peaks[4].line.empty());
}

// The direct writing gives the bytes of the general path: every angle of
// two decimals below 1000 degrees, the boundaries around it and a seeded
// sweep of Bragg angles and indices.
TEST(PeakLine, DirectTextIsTheGeneralPathsByteForByte)
{
    const auto same = [](float t1, float t2, float h, float k, float l) {
        const std::string direct = peak_line_text(t1, t2, kPi, h, k, l);
        const std::string general = peak_line_text_by_number_text(t1, t2, kPi, h, k, l);
        EXPECT_EQ(direct, general) << t1 << " " << t2 << " " << h << " " << k << " " << l;
        return direct == general;
    };
    // Every hundredth from 0 to 1000 degrees and a little beyond: the angle
    // whose cut gives it (theta from 2theta = n / 100).
    for (int n = 0; n <= 100100; ++n) {
        const float theta = static_cast<float>(n / 100.0 * static_cast<double>(kPi) / 360.0);
        const float next = std::nextafter(theta, 2.0f);
        if (!same(theta, next, 0, 0, 0))
            break;
    }
    // Indices and angles at the ends: 0, -0, whole and not, the largest
    // int16, the edge of direct writing, negative, huge and not a number.
    const float nan = std::nanf("");
    const float values[] = {0.0f, -0.0f, 1, -1, 9, 10, -99, 32767, -32768, 999999, 1e6f, -1e6f, 2.5f, -0.5f, 1e20f, nan};
    for (float v : values)
        for (float w : values) {
            same(0.3f, 0.31f, v, w, -v);
            same(std::fabs(v) * 1e-3f, 0.2f, 1, w, 2);
        }
    same(-0.1f, 0.2f, 1, 2, 3);
    same(1.57079637f, 1.57079637f, 1, 1, 1);  // 180 degrees
    same(8.726646f, 8.726646f, 1, 2, 3);       // 1000 degrees
    same(nan, 0.2f, 1, 2, 3);
    same(INFINITY, 0.2f, 1, 2, 3);

    std::mt19937 rng(17);
    std::uniform_real_distribution<float> theta(0.0f, 1.5708f);
    std::uniform_int_distribution<int> index(-300, 300);
    for (int i = 0; i < 200000; ++i) {
        const float t1 = theta(rng);
        if (!same(t1, std::min(1.5707963f, t1 * 1.0025f), static_cast<float>(index(rng)),
                  static_cast<float>(index(rng)), static_cast<float>(index(rng))))
            break;
    }
}

}  // namespace
