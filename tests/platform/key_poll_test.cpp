// The key read of the browser's polling loop, and the screen snapshot in the
// scripted transcript.
#include <gtest/gtest.h>

#include <vector>

#include "platform/screen/cell_view.h"
#include "platform/screen/graphics.h"
#include "support/harness.h"

namespace {

// A front end that records how it is asked for keys.
struct RecordingFrontEnd : FrontEnd {
    std::vector<Key> to_give;
    std::vector<int> timeouts;
    int presents = 0;
    bool fetch_keys(std::deque<Key>& queue, int timeout_ms) override
    {
        timeouts.push_back(timeout_ms);
        if (to_give.empty())
            return false;
        queue.push_back(to_give.front());
        to_give.erase(to_give.begin());
        return true;
    }
    void present(const Screen&) override { ++presents; }
    void transcript(std::string_view) override {}
    bool interactive() const override { return true; }
};

TEST(KeyPoll, WithNothingQueuedItShowsTheScreenAndWaitsWithoutATimeout)
{
    RecordingFrontEnd front;
    front.to_give = {">"};
    Platform p;
    p.front = &front;
    p.keys.push_back("<");
    EXPECT_EQ(platform_poll_key(p), "<");  // a queued key is taken at once
    EXPECT_TRUE(front.timeouts.empty());
    EXPECT_EQ(platform_poll_key(p), ">");
    EXPECT_EQ(front.timeouts, std::vector<int>{-1});
    EXPECT_EQ(front.presents, 1);
    EXPECT_EQ(platform_poll_key(p), "");
    EXPECT_TRUE(p.input_ended);
}

TEST(KeyPoll, ScriptedBytesAreKeysEnterIncluded)
{
    Harness h("a\r\n<");
    std::vector<Key> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(platform_poll_key(h.platform));
    EXPECT_EQ(got, (std::vector<Key>{"a", keys::enter, "<", ""}));
}

TEST(ScreenSnapshot, TheTranscriptShowsTheScreenOnALineOfItsOwn)
{
    for (const char* before_text : {"SYSTEM=cubic", "done\n", ""}) {
        const std::string before = before_text;
        SCOPED_TRACE(before);
        Harness h("");
        platform_write_text(h.platform, before);
        set_screen_mode(h.platform.screen, ScreenMode::Graphics640x200);
        draw_line(h.platform.screen, 0, 0, 7, 7);
        platform_snapshot(h.platform);
        const std::string screen = screen_text(h.platform.screen);
        const std::string separator = (!before.empty() && before.back() != '\n') ? "\n" : "";
        EXPECT_EQ(h.transcript(), before + separator + screen);
        // The diagonal of the first cell: dots 0x01, 0x02 on the left, 0x20,
        // 0x80 on the right.
        EXPECT_EQ(screen.substr(0, 4), "\u28a3\n");
    }
}

}  // namespace
