// The closing screen: the thank-you line on red, the wait for a key, and the
// tune written by --wav.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/closing_screen.h"
#include "support/harness.h"
#include "support/run_binary.h"

namespace {

TEST(ClosingScreen, ThankYouOnRedAtRowTenAndTheKeyLeftUnread)
{
    Harness h("qx");
    h.s.console.platform->screen.mode = ScreenMode::Graphics640x200;  // as the browser leaves it
    h.grid() = make_text_grid(25, 80);
    grid_put_char(h.grid(), U'P');  // something of the plot
    show_closing_screen(h.s);
    EXPECT_EQ(h.platform.screen.mode, ScreenMode::Text);
    EXPECT_EQ(h.row(10), std::string(34, ' ') + " Thank You " + std::string(35, ' '));
    for (int16_t r = 1; r <= 24; ++r)
        for (int16_t c = 1; c <= 80; ++c) {
            ASSERT_EQ(h.cell(r, c).bg, 4) << r << "," << c;
            ASSERT_EQ(h.cell(r, c).fg, 7) << r << "," << c;
        }
    EXPECT_EQ(h.row(1).find('P'), std::string::npos) << "the plot is gone";
    // The wait ended on the first key, which stays queued.
    ASSERT_FALSE(h.platform.keys.empty());
    EXPECT_EQ(h.platform.keys.front(), "q");
}

uint32_t u32_at(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(ClosingScreen, WavOptionWritesTheTuneAsItStarts)
{
    const BinaryRun r = run_binary(read_file(XRD_TEST_DATA "/silicon.in"), {"--wav", "tune.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string wav = read_file(r.dir / "tune.wav");
    // 4.8 seconds of 16-bit mono at 44,100 samples per second.
    ASSERT_EQ(wav.size(), 44u + 2u * 211680u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 24), 44100u);
    EXPECT_EQ(u32_at(wav, 40), 2u * 211680u);
    // The first note, 0.3 s of F at 1397 Hz: about 2 * 1397 * 0.3 sign changes.
    int changes = 0;
    int16_t previous = 0;
    for (size_t i = 0; i < 13230; ++i) {
        int16_t v = 0;
        std::memcpy(&v, wav.data() + 44 + 2 * i, 2);
        if (i > 0 && (v < 0) != (previous < 0))
            ++changes;
        previous = v;
    }
    EXPECT_NEAR(changes, 2 * 1397 * 0.3, 3);
    // The transcript shows the closing line.
    EXPECT_NE(r.out.find(" Thank You "), std::string::npos);
}

TEST(ClosingScreen, NoWavWithoutAPlot)
{
    // The error screen replaces the plot: no closing screen, no tune.
    const BinaryRun r = run_binary(read_file(XRD_TEST_DATA "/tiny_cell.in"), {"--wav", "tune.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(r.dir / "tune.wav"));
}

}  // namespace
