// A peak line kept in compact form shows the bytes of the stored text, before
// and after the report adds the per cent of the strongest peak.
#include "state/peak_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PeakText, CompactLineShowsTheStoredTextsBytes)
{
    Peak stored;
    stored.line = "  28.44     28.51      1 1 1      ";
    EXPECT_EQ(peak_line_of(stored), stored.line);

    Peak compact;
    compact.cut_1 = 2844;
    compact.cut_2 = 2851;
    compact.origin.h = compact.origin.k = compact.origin.l = 1;
    EXPECT_EQ(peak_line_of(compact), stored.line);
    compact.relative = 57;
    EXPECT_EQ(peak_line_of(compact), stored.line + " 57  ");
    compact.relative = 0;
    EXPECT_EQ(peak_line_of(compact), stored.line + " 0  ");

    // Trailing zeros and a leading 0 dropped, negative indices, 0 degrees.
    Peak other;
    other.cut_1 = 4730;
    other.cut_2 = 50;
    other.origin = PeakOrigin{1, -2, 0, 13, 1, 1};
    EXPECT_EQ(peak_line_of(other), "  47.3      .5        -2 0 13      ");
    other.cut_1 = 0;
    other.cut_2 = 17999;
    EXPECT_EQ(peak_line_of(other), "  0         179.99    -2 0 13      ");
}

}  // namespace
