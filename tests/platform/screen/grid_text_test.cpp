#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void expect_same_grid(const TextGrid& a, const TextGrid& b)
{
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.col, b.col);
    EXPECT_EQ(a.pending_wrap, b.pending_wrap);
    for (int16_t r = 1; r <= a.rows; ++r)
        for (int16_t c = 1; c <= a.cols; ++c)
            ASSERT_EQ(grid_cell(a, r, c), grid_cell(b, r, c)) << "row " << r << " column " << c;
}

// A text written in one step leaves the grid as the same characters written
// one by one: row ends, pending wraps and scrolling included.
TEST(GridText, MatchesCharacterByCharacterWriting)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('!' + i % 90);
    text += "\xC3\xA9";  // bytes above 127 are characters of their own
    const struct {
        int16_t rows, row, col;
        size_t length;
    } starts[] = {
        {25, 1, 1, 80},     // fills the row exactly: pending wrap
        {25, 1, 80, 1},     // the last column only
        {25, 3, 41, 120},   // across a row end
        {25, 24, 70, 302},  // scrolls several times
        {30, 25, 1, 81},    // a taller grid, past its scrolling area
        {25, 25, 5, 10},    // on the row below the scrolling area
        {25, 10, 20, 0},    // nothing at all
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(testing::Message() << "row " << s.row << " col " << s.col << " length " << s.length);
        TextGrid one = make_text_grid(s.rows, 80);
        grid_set_colours(one, 14, 1);
        grid_scroll(one);  // the ring does not start at its first row
        grid_set_cursor(one, s.row, s.col);
        TextGrid each = one;
        const std::string part = text.substr(0, s.length);
        grid_put_text(one, part);
        for (const char ch : part)
            grid_put_char(each, static_cast<unsigned char>(ch));
        expect_same_grid(one, each);
        // And from the pending-wrap state that a full row leaves.
        grid_put_text(one, "xyz");
        for (const char ch : std::string("xyz"))
            grid_put_char(each, static_cast<unsigned char>(ch));
        expect_same_grid(one, each);
    }
}

}  // namespace
