#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

std::string read_keys(Harness& h, const std::vector<Key>& ks)
{
    for (const auto& k : ks)
        h.platform.keys.push_back(k);
    return platform_read_line(h.platform, "?");
}

TEST(LineEntry, EditingKeys)
{
    struct Case {
        std::vector<Key> keys;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"1", "2", keys::backspace, "3", keys::enter}, "13"},
        {{"1", "3", keys::left, "2", keys::enter}, "123"},
        {{"a", "b", "c", keys::home, keys::del, keys::end, "d", keys::enter}, "bcd"},
        {{"a", "b", keys::left, keys::left, keys::left, keys::backspace, keys::right, keys::right, keys::right, "c", keys::enter}, "abc"},
        {{"a", "b", "c", keys::home, keys::insert, "x", "y", "z", "w", keys::enter}, "xyzw"},
        {{"1", keys::up, keys::other, keys::down, "2", keys::enter}, "12"},
    };
    for (const auto& c : cases) {
        Harness h("");
        EXPECT_EQ(read_keys(h, c.keys), c.line);
        EXPECT_EQ(h.row(1).substr(0, c.line.size()), c.line);
        EXPECT_EQ(h.transcript(), c.line);
    }
}

TEST(LineEntry, TakesAtMost255Characters)
{
    Harness h(std::string(300, '7') + "\n");
    const std::string line = platform_read_line(h.platform, "?");
    EXPECT_EQ(line, std::string(255, '7'));
}

TEST(LineEntry, EchoWrapsAndScrollsLikeConsoleText)
{
    Harness h(std::string(90, 'q') + "\n");
    grid_set_cursor(h.grid(), 24, 75);
    platform_read_line(h.platform, "?");
    // 6 characters fill row 24; the next 80 scroll onto a full new row 24, the
    // last 4 scroll once more.
    EXPECT_EQ(h.row(22).substr(74), "qqqqqq");
    EXPECT_EQ(h.row(23), std::string(80, 'q'));
    EXPECT_EQ(h.row(24), "qqqq" + std::string(76, ' '));
    EXPECT_EQ(h.grid().row, 24);
    EXPECT_EQ(h.grid().col, 5);
}

TEST(ScriptedInput, CrLfAndLoneCrOrLfAreOneEnterEach)
{
    Harness h("1\r\n2\r3\n\n");
    EXPECT_EQ(platform_read_line(h.platform, "?"), "1");
    EXPECT_EQ(platform_read_line(h.platform, "?"), "2");
    EXPECT_EQ(platform_read_line(h.platform, "?"), "3");
    EXPECT_EQ(platform_read_line(h.platform, "?"), "");
    EXPECT_THROW(platform_read_line(h.platform, "?"), InputEnded);
}

TEST(ScriptedInput, ReadKeyWithoutWaitingIsEmptyWhenNothingIsQueued)
{
    Harness h(",.");
    EXPECT_EQ(platform_read_key(h.platform), ",");
    EXPECT_EQ(platform_read_key(h.platform), ".");
    EXPECT_EQ(platform_read_key(h.platform), "");
    EXPECT_TRUE(h.platform.input_ended);
}

}  // namespace
