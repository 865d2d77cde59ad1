// The plot frame: axis, ticks and dot grid at their pixels in both layouts,
// and the texts in their cells.
#include <gtest/gtest.h>

#include <vector>

#include "display/plot_frame.h"
#include "support/harness.h"
#include "support/text.h"

namespace {

bool lit(const Screen& s, int x, int y) { return s.pixels.colour[static_cast<size_t>(y * s.pixels.width + x)] != 0; }

std::vector<int> lit_rows(const Screen& s, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < s.pixels.height; ++y)
        if (lit(s, x, y))
            rows.push_back(y);
    return rows;
}

std::vector<int> with_range(std::vector<int> v, int from, int to)
{
    for (int y = from; y <= to; ++y)
        v.push_back(y);
    return v;
}

void set_cell(RunState& s, float length)
{
    s.cell = {length, length, length, 90, 90, 90};
    s.crystal_system = "cubic";
}

TEST(PlotFrame, AxisTicksAndDotsInBothLayouts)
{
    const struct Case {
        const char* layout;
        int16_t hi_res;
        int16_t height, rows, axis_row, short_tick_top;
        std::vector<int> column_79;  // the long tick at 20 degrees with its dots
    } cases[] = {
        {"640x200", 0, 200, 25, 158, 155, with_range({76, 96, 117, 137}, 154, 160)},
        {"640x480", 1, 480, 30, 325, 320, with_range({150, 194, 237, 281}, 318, 330)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Harness h("");
        set_cell(h.s, 5);
        h.s.hi_res_display = c.hi_res;
        draw_plot_frame(h.s);
        const Screen& sc = h.platform.screen;
        ASSERT_EQ(sc.pixels.height, c.height);
        EXPECT_EQ(sc.text.rows, c.rows);
        EXPECT_EQ(lit_rows(sc, 79), c.column_79);
        // A short tick at 5 degrees: its dots and the rows of heights 3 down to 0
        // (177 * 150 / 183 = 145.08, 177 * 320 / 183 = 309.51 rows below the top).
        const int x5 = 15 + 16;  // 15.555 * 575 / 560 = 15.97
        EXPECT_EQ(lit_rows(sc, x5), with_range(std::vector<int>(c.column_79.begin(), c.column_79.begin() + 4),
                                                c.short_tick_top, c.axis_row));
        int axis = 0, short_ticks = 0, long_ticks = 0, outside = 0;
        for (int x = 0; x < 640; ++x) {
            axis += lit(sc, x, c.axis_row);
            short_ticks += lit(sc, x, c.axis_row - 3);
            long_ticks += lit(sc, x, c.axis_row + 2);
            for (int y = 0; y < c.height; ++y)
                outside += (x < 15 || x > 590) && lit(sc, x, y);
        }
        EXPECT_EQ(axis, 576);
        EXPECT_EQ(short_ticks, 37);  // 0 to 180 degrees every 5
        EXPECT_EQ(long_ticks, 10);   // every 20
        EXPECT_EQ(outside, 0);
        EXPECT_TRUE(lit(sc, 590, c.axis_row + 2)) << "the long tick at 180 degrees";
    }
}

TEST(PlotFrame, HeaderCellLabelsAndCaption)
{
    Harness h("");
    set_cell(h.s, 5);
    draw_plot_frame(h.s);
    EXPECT_EQ(trimmed(h.row(1)), std::string(14, ' ') + "use the < > keys to scroll through peak data, space to end");
    EXPECT_EQ(trimmed(h.row(2)), "      2 theta           h k l    I(relative)");
    EXPECT_EQ(trimmed(h.row(3)), "  PRIMARY  secondary");
    // Whole-number lengths print short; b and c start their print zones.
    EXPECT_EQ(trimmed(h.row(5)), std::string(34, ' ') + "a= 5" + std::string(4, ' ') + "   b= 5" + std::string(7, ' ') + "   c= 5");
    EXPECT_EQ(trimmed(h.row(6)), std::string(29, ' ') + "alpha= 90" + std::string(4, ' ') + "  beta= 90" + std::string(4, ' ') + "  gamma= 90");
    EXPECT_EQ(trimmed(h.row(22)), " 0       20      40      60      80      100     120     140     160     180");
    EXPECT_EQ(h.row(23).substr(32, 44), "2 theta       Info saved in file 'TRACE.DAT'");
}

TEST(PlotFrame, LongerLengthsPushTheThirdToTheNextRow)
{
    Harness h("");
    set_cell(h.s, 5.4307f);
    draw_plot_frame(h.s);
    EXPECT_EQ(h.row(5).substr(56), pad("   b= 5.4307 ", 24));
    EXPECT_EQ(h.row(6).substr(0, 13), "   c= 5.4307 ");
    EXPECT_EQ(h.row(6).substr(29, 6), "alpha=");
}

}  // namespace
