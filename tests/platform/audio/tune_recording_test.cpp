// The closing tune rendered and written to a WAV file, then read back and
// measured from its samples alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/closing_tune.h"
#include "platform/audio/music_macro.h"
#include "platform/audio/square_wave.h"
#include "platform/audio/wav_file.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct TempDir : TempFolder {
    TempDir() : TempFolder("xrdtrace-sound") {}
};

std::vector<unsigned char> read_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u32(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t u16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

std::string tag(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Power of frequency f in a block of samples (Goertzel):
//   s[n] = x[n] + 2 cos(w) s[n-1] - s[n-2],  P = s1^2 + s2^2 - 2 cos(w) s1 s2
double goertzel_power(const int16_t* x, std::size_t n, double f, int rate)
{
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * f / rate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

struct Segment {
    int label;           // index into the candidate frequencies
    std::size_t begin;   // first sample
    std::size_t end;     // one past the last
};

// Labels each 10 ms block with the strongest of the candidate tones and
// joins neighbouring blocks of the same label.
std::vector<Segment> segment_by_tone(const std::vector<int16_t>& s, const std::vector<double>& candidates, int rate)
{
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    std::vector<Segment> out;
    for (std::size_t at = 0; at + block <= s.size(); at += block) {
        int best = 0;
        double best_power = -1.0;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const double p = goertzel_power(s.data() + at, block, candidates[c], rate);
            if (p > best_power) {
                best_power = p;
                best = static_cast<int>(c);
            }
        }
        if (!out.empty() && out.back().label == best)
            out.back().end = at + block;
        else
            out.push_back({best, at, at + block});
    }
    return out;
}

// Frequency from the sign changes between first and last one: each period
// holds two of them.
double measured_frequency(const std::vector<int16_t>& s, std::size_t begin, std::size_t end, int rate)
{
    std::size_t first = 0, last = 0, changes = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if ((s[i] > 0) != (s[i - 1] > 0)) {
            if (changes == 0)
                first = i;
            last = i;
            ++changes;
        }
    }
    if (changes < 2)
        return 0.0;
    return (static_cast<double>(changes - 1) / 2.0) / (static_cast<double>(last - first) / rate);
}

TEST(TuneRecording, WavFileHoldsTheEightNotesOfTheClosingTune)
{
    const MacroParse tune = parse_music_macro(kClosingTune);
    ASSERT_TRUE(tune.ok) << tune.error;
    TempDir dir;
    const fs::path file = dir.path / "tune.wav";
    ASSERT_EQ(write_wav_file(file.string(), render_square_wave(tune.tune.notes, 44100), 44100), "");

    const std::vector<unsigned char> b = read_bytes(file);
    ASSERT_EQ(b.size(), 44u + 2u * 211680u);
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);       // PCM
    EXPECT_EQ(u16(b, 22), 1);       // mono
    EXPECT_EQ(u32(b, 24), 44100u);
    EXPECT_EQ(u32(b, 28), 88200u);  // bytes per second
    EXPECT_EQ(u16(b, 32), 2);       // bytes per frame
    EXPECT_EQ(u16(b, 34), 16);      // bits per sample
    EXPECT_EQ(tag(b, 36), "data");
    const uint32_t data_bytes = u32(b, 40);
    ASSERT_EQ(data_bytes, 423360u);

    std::vector<int16_t> s(data_bytes / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(u16(b, 44 + 2 * i));
    EXPECT_DOUBLE_EQ(static_cast<double>(s.size()) / 44100.0, 4.8);

    // Legato: no gap anywhere, every sample at the same moderate level.
    for (std::size_t i = 0; i < s.size(); ++i) {
        ASSERT_NE(s[i], 0) << "sample " << i;
        ASSERT_EQ(std::abs(s[i]), std::abs(s[0])) << "sample " << i;
    }
    EXPECT_GT(std::abs(s[0]), 32768 / 5);
    EXPECT_LT(std::abs(s[0]), 32768 / 3);

    // Candidates: the twelve tones of octave 4.
    const std::vector<double> tones = {1047, 1109, 1175, 1245, 1319, 1397, 1480, 1568, 1661, 1760, 1865, 1976};
    const std::vector<Segment> segments = segment_by_tone(s, tones, 44100);
    struct Want {
        double frequency;
        double duration;
    };
    const std::vector<Want> want = {{1397, 0.3}, {1568, 0.6}, {1397, 0.3}, {1319, 0.3},
                                    {1397, 0.6}, {1319, 0.3}, {1175, 1.2}, {1047, 1.2}};
    ASSERT_EQ(segments.size(), want.size());
    for (std::size_t n = 0; n < want.size(); ++n) {
        const Segment& g = segments[n];
        EXPECT_EQ(tones[static_cast<std::size_t>(g.label)], want[n].frequency) << "note " << n + 1;
        EXPECT_NEAR(static_cast<double>(g.end - g.begin) / 44100.0, want[n].duration, 0.0101) << "note " << n + 1;
        // Leave out the blocks at the edges, where a neighbour might reach in.
        EXPECT_NEAR(measured_frequency(s, g.begin + 441, g.end - 441, 44100), want[n].frequency, 0.5) << "note " << n + 1;
    }
}

TEST(WavFile, ReportsWhatFailed)
{
    const std::vector<int16_t> samples(44100, 1000);
    const std::string full = write_wav_file("/dev/full", samples, 44100);
    EXPECT_NE(full.find("/dev/full"), std::string::npos) << full;
    EXPECT_NE(full.find("No space left on device"), std::string::npos) << full;

    TempDir dir;
    const std::string missing = (dir.path / "missing" / "tune.wav").string();
    const std::string error = write_wav_file(missing, samples, 44100);
    EXPECT_EQ(error.rfind("cannot create " + missing, 0), 0u) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    EXPECT_NE(write_wav_file((dir.path / "bad.wav").string(), samples, 0), "");
}

TEST(WavFile, EmptyTuneIsAHeaderOnly)
{
    TempDir dir;
    const fs::path file = dir.path / "empty.wav";
    ASSERT_EQ(write_wav_file(file.string(), {}, 8000), "");
    const std::vector<unsigned char> b = read_bytes(file);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(u32(b, 4), 36u);
    EXPECT_EQ(u32(b, 24), 8000u);
    EXPECT_EQ(u32(b, 40), 0u);
}

}  // namespace
