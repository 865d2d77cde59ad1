#include "report/peak_line.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
