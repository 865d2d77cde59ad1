#include "platform/audio/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

TEST(SquareWave, EachNoteTakesItsDurationTimesTheRateRounded)
{
    struct Case {
        double duration;
        int rate;
        std::size_t samples;
    };
    const std::vector<Case> cases = {
        {0.3, 44100, 13230},
        {1.2, 44100, 52920},
        {0.3, 8000, 2400},
        {0.1171875, 44100, 5168},  // 5167.97 rounds up
        {0.0, 44100, 0},
        {-1.0, 44100, 0},
        {std::numeric_limits<double>::quiet_NaN(), 44100, 0},
        {std::numeric_limits<double>::infinity(), 44100, 0},
        {0.3, 0, 0},
    };
    for (const Case& c : cases) {
        const MusicNote note{440.0f, c.duration, Articulation::legato};
        EXPECT_EQ(note_sample_count(note, c.rate), c.samples) << c.duration << " s at " << c.rate;
        EXPECT_EQ(render_square_wave({note}, c.rate).size(), c.samples) << c.duration << " s at " << c.rate;
    }
}

// A one-second note at 8000 samples per second: legato sounds all 8000,
// normal 7000 then 1000 silent, staccato 6000 then 2000 silent; a rest is
// silent throughout. Sounding samples are a quarter of full scale.
TEST(SquareWave, ArticulationSilencesTheEndOfTheNote)
{
    struct Case {
        float frequency;
        Articulation articulation;
        std::size_t sounding;
    };
    const std::vector<Case> cases = {
        {440.0f, Articulation::legato, 8000},
        {440.0f, Articulation::normal, 7000},
        {440.0f, Articulation::staccato, 6000},
        {0.0f, Articulation::legato, 0},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> s = render_square_wave({{c.frequency, 1.0, c.articulation}}, 8000);
        ASSERT_EQ(s.size(), 8000u);
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (i < c.sounding) {
                ASSERT_EQ(std::abs(s[i]), kSquareWaveAmplitude) << "sample " << i;
            } else {
                ASSERT_EQ(s[i], 0) << "sample " << i;
            }
        }
    }
    EXPECT_NEAR(kSquareWaveAmplitude / 32768.0, 0.25, 0.05);
}

// 1000 Hz at 8000 samples per second: four samples high, four low, the
// first note starting high; a following note starts high again.
TEST(SquareWave, HalfPeriodsAlternateFromTheStartOfEachNote)
{
    const int16_t h = kSquareWaveAmplitude;
    const int16_t l = static_cast<int16_t>(-kSquareWaveAmplitude);
    const std::vector<int16_t> s =
        render_square_wave({{1000.0f, 10.0 / 8000, Articulation::legato}, {2000.0f, 4.0 / 8000, Articulation::legato}}, 8000);
    const std::vector<int16_t> want = {h, h, h, h, l, l, l, l, h, h, h, h, l, l};
    EXPECT_EQ(s, want);
}

TEST(SquareWave, NoRateNoSamples)
{
    EXPECT_TRUE(render_square_wave({{440.0f, 1.0, Articulation::legato}}, 0).empty());
    EXPECT_TRUE(render_square_wave({{440.0f, 1.0, Articulation::legato}}, -44100).empty());
    EXPECT_TRUE(render_square_wave({}).empty());
}

}  // namespace
