// Whole runs on arbitrary keyboard input: whatever is typed, a run ends
// normally or at the end of its input, and the report stays well formed.
#include <gtest/gtest.h>

#include <random>

#include "driver/program.h"
#include "support/harness.h"
#include "support/text.h"

namespace {

std::string random_input(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {
        "0", "1", "2", "3", "4", "5", "6", "7", "8", "957", "-1", "-3", "90", "120", "80", "1e38", "-1e38",
        "1e-40", "3.5", "5.431", "0.5", "2.866", ",", ",,", "abc", "", "10", "11", "16", "17", "32767",
        "40000", "1 2", " ", "\t", "E", "D5", ".", "-", "0,0,0", ".5,.5,.5", ".25,.75,.5", "1e30,1e30,1e30",
        "-1,2,-3", "1E39", "\x7f", "\b", ",.<>", "   "};
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 70);
    std::uniform_int_distribution<int> byte(0, 255);
    // Half the runs follow the dialogue's shape with random answers, so that
    // many of them reach the reflection loop; the others are pure noise.
    std::string in;
    if (rng() % 2) {
        static const std::vector<std::string> lengths = {"2.866", "5.431", "3", "-4", "0.5", "1e30", "7"};
        static const std::vector<std::string> angles = {"", "", "90", "120", "100", "80", "10", "170", "-90"};
        static const std::vector<std::string> positions = {"0,0,0", ".5,.5,.5", ".25,.75,.5", ".1,.2,.3", "1e30,0,0"};
        auto any = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
        in += std::to_string(rng() % 9) + "\n";
        for (int i = 0; i < 3; ++i)
            in += any(angles) + "\n";
        for (int i = 0; i < 3; ++i)
            in += (i == 0 || rng() % 2 ? any(lengths) : std::string()) + "\n";
        const int elements = static_cast<int>(rng() % 4);
        in += std::to_string(elements) + "\n" + std::to_string(rng() % 5 + 1) + "\n";
        for (int e = 0; e < elements; ++e) {
            in += std::to_string(rng() % 60) + "\n" + (elements > 1 ? std::to_string(rng() % 4) + "\n" : "");
            for (int j = 0; j < 5; ++j)
                in += (rng() % 6 ? any(positions) : pieces[piece(rng)]) + "\n";
        }
    }
    if (rng() % 4 == 0) {
        for (int i = count(rng) * 4; i > 0; --i)
            in += static_cast<char>(byte(rng));
        return in;
    }
    for (int i = count(rng); i > 0; --i)
        in += pieces[piece(rng)] + (rng() % 8 ? "\n" : "\r\n");
    return in;
}

TEST(Robustness, AnyTypedInputEndsTheRunCleanly)
{
    std::mt19937 rng(20261220);
    int with_peaks = 0;
    for (int run = 0; run < 400; ++run) {
        const std::string input = random_input(rng);
        Harness h(input);
        const int status = run_program(h.s);
        EXPECT_TRUE(status == 0 || status == 1) << "status " << status;
        // Every report line is complete, and there are at most 5 + 89 of them.
        const std::string& report = h.report();
        EXPECT_TRUE(report.empty() || report.substr(report.size() - 2) == "\r\n");
        EXPECT_LE(count_of(report, "\r\n"), 94u);
        EXPECT_LE(h.s.peak_count, 89.0f);
        with_peaks += h.s.peak_count > 0;
        if (HasFailure()) {
            ADD_FAILURE() << "input: " << testing::PrintToString(input);
            break;
        }
    }
    EXPECT_GT(with_peaks, 10);  // the inputs do exercise the whole run
}

}  // namespace
