#include "report/peak_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/memory_file.h"

namespace {

// A run state whose report is kept in memory, with the given primary angles
// in entries 1..n in that order and the sentinel after them. Every other
// field of an entry is derived from its entry number, so that the tests can
// tell where each peak went.
RunState peaks_with_angles(const std::vector<float>& angles, float max_intensity = 1000)
{
    RunState s;
    discard_report(s.console.report);
    s.peak_count = static_cast<float>(angles.size());
    s.max_intensity = max_intensity;
    for (size_t i = 1; i <= angles.size(); ++i) {
        Peak& p = s.peaks[i];
        p.two_theta_1 = angles[i - 1];
        p.two_theta_2 = 100.0f + static_cast<float>(i);
        p.line = "peak " + std::to_string(i);
        p.multiplicity = static_cast<int16_t>(10 + i);
        p.lorentz_polarisation = 20.0f + static_cast<float>(i);
        p.intensity_1 = max_intensity;
        p.intensity_2 = 300.0f + static_cast<float>(i);
        p.origin.h = static_cast<int16_t>(i);
    }
    s.peaks[angles.size() + 1].two_theta_1 = 180;
    return s;
}

// The original entry numbers of the peaks, in their order after sorting.
std::vector<int> taken_order(const RunState& s, size_t n)
{
    std::vector<int> order;
    for (size_t i = 1; i <= n; ++i)
        order.push_back(s.peaks[i].origin.h);
    return order;
}

struct PairCase {
    float first, second;     // angles of entries 1 and 2
    std::vector<int> order;  // entries in the order they come out
};

TEST(PeakOrder, CloseAnglesFollowTheWholeDegreeBound)
{
    const PairCase cases[] = {
        {30.4f, 30.2f, {1, 2}},  // bound 30: 30.2 is not below it
        {30.6f, 30.2f, {2, 1}},  // bound 31: 30.2 is below it
        {30.5f, 30.0f, {1, 2}},  // 30.5 rounds to the even 30
        {31.5f, 31.0f, {2, 1}},  // 31.5 rounds to the even 32
        {40.7f, 40.7f, {2, 1}},  // same angle rounding up: the later entry first
        {40.2f, 40.2f, {1, 2}},  // rounding down: the earlier entry first
        {45.0f, 44.4f, {2, 1}},  // 44.4 is below the bound 45
        {20.0f, 60.0f, {1, 2}},
        {60.0f, 20.0f, {2, 1}},
    };
    for (const PairCase& c : cases) {
        RunState s = peaks_with_angles({c.first, c.second});
        order_peaks(s);
        EXPECT_EQ(taken_order(s, 2), c.order) << c.first << ", " << c.second;
    }
}

TEST(PeakOrder, FieldsOfAPeakMoveTogetherAndTheRestStays)
{
    RunState s = peaks_with_angles({50.0f, 10.0f, 70.0f, 30.0f});
    s.peaks[0].line = "entry 0";
    order_peaks(s);
    ASSERT_EQ(taken_order(s, 4), (std::vector<int>{2, 4, 1, 3}));
    const float angles[] = {0, 50.0f, 10.0f, 70.0f, 30.0f};
    for (size_t i = 1; i <= 4; ++i) {
        const Peak& p = s.peaks[i];
        const auto from = static_cast<size_t>(p.origin.h);
        EXPECT_EQ(p.two_theta_1, angles[from]);
        EXPECT_EQ(p.two_theta_2, 100.0f + static_cast<float>(from));
        EXPECT_EQ(p.intensity_2, 300.0f + static_cast<float>(from));
        EXPECT_EQ(p.line, "peak " + std::to_string(from) + " 100  ");
        // Multiplicity and Lorentz-polarisation factor are not reordered.
        EXPECT_EQ(p.multiplicity, 10 + static_cast<int>(i));
        EXPECT_EQ(p.lorentz_polarisation, 20.0f + static_cast<float>(i));
    }
    EXPECT_EQ(s.peaks[0].line, "entry 0");
    EXPECT_EQ(s.peaks[5].two_theta_1, 180.0f);
}

TEST(PeakOrder, RelativeIntensityIsCutToWholePerCent)
{
    RunState s = peaks_with_angles({10.0f, 20.0f, 30.0f, 40.0f}, 200);
    s.peaks[1].intensity_1 = 200;
    s.peaks[2].intensity_1 = 100;
    s.peaks[3].intensity_1 = 1;
    s.peaks[4].intensity_1 = 199.99f;  // 99.995 per cent
    order_peaks(s);
    EXPECT_EQ(s.peaks[1].line, "peak 1 100  ");
    EXPECT_EQ(s.peaks[2].line, "peak 2 50  ");
    EXPECT_EQ(s.peaks[3].line, "peak 3 0  ");
    EXPECT_EQ(s.peaks[4].line, "peak 4 99  ");
}

TEST(PeakOrder, ReportGetsTheOrderedLinesWithRelativeIntensities)
{
    // Entered in the opposite order of their angles.
    RunState s = peaks_with_angles({47.3021f, 28.4437f}, 4521.375f);
    s.peaks[1].line = "  47.3      47.42      2 2 0      ";
    s.peaks[1].intensity_1 = 2760;  // 61.04 per cent
    s.peaks[2].line = "  28.44     28.51      1 1 1      ";
    s.peaks[2].intensity_1 = 4521.375f;
    MemoryFile report;
    report.attach(s.console.report);
    order_peaks(s);
    text_file_flush(s.console.report);
    EXPECT_EQ(report.contents(),
              "  28.44     28.51      1 1 1       100  \r\n"
              "  47.3      47.42      2 2 0       61  \r\n");
    EXPECT_EQ(s.peaks[1].line.size(), 40u);
    EXPECT_EQ(s.peaks[2].line.size(), 39u);
}

TEST(PeakOrder, NoPeakWritesNothing)
{
    RunState s = peaks_with_angles({});
    s.peaks[1].line = "untouched";
    MemoryFile report;
    report.attach(s.console.report);
    order_peaks(s);
    text_file_flush(s.console.report);
    EXPECT_TRUE(report.contents().empty());
    EXPECT_TRUE(s.console.report.line.empty());
    EXPECT_EQ(s.peaks[1].two_theta_1, 180.0f);
    EXPECT_EQ(s.peaks[1].line, "untouched");
}

TEST(PeakOrder, OnePeakIsTheStrongest)
{
    RunState s = peaks_with_angles({33.3f}, 12.5f);
    MemoryFile report;
    report.attach(s.console.report);
    order_peaks(s);
    text_file_flush(s.console.report);
    EXPECT_EQ(report.contents(), "peak 1 100  \r\n");
}

TEST(PeakOrder, EveryPeakTakenOnceAndNeverHalfADegreeBelowAnEarlierOne)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> count(1, 89);
    std::uniform_real_distribution<float> angle(5.0f, 60.0f);
    for (int run = 0; run < 200; ++run) {
        std::vector<float> angles(static_cast<size_t>(count(gen)));
        for (float& a : angles)
            a = angle(gen);
        RunState s = peaks_with_angles(angles);
        order_peaks(s);
        const size_t n = angles.size();
        std::vector<int> order = taken_order(s, n);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(sorted[i], static_cast<int>(i + 1)) << "run " << run;
        for (size_t i = 1; i <= n; ++i)
            for (size_t j = i + 1; j <= n; ++j)
                ASSERT_GE(s.peaks[j].two_theta_1, s.peaks[i].two_theta_1 - 0.5f) << "run " << run;
        EXPECT_EQ(s.peaks[n + 1].two_theta_1, 180.0f);
    }
}

}  // namespace
