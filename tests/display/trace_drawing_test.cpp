// The trace is drawn from the whole-number height of the previous column to
// the exact height of the next, the whole number taken with halves to even.
#include <gtest/gtest.h>

#include "display/trace_drawing.h"
#include "platform/screen/cell_view.h"
#include "platform/screen/graphics.h"
#include "support/harness.h"

namespace {

// The plot's 640 x 200 coordinate system without the frame, so that nothing
// but the trace is drawn.
void plot_window(Harness& h)
{
    Screen& sc = h.platform.screen;
    set_screen_mode(sc, ScreenMode::Graphics640x200);
    set_viewport(sc, 15, 10, 590, 160);
    set_world_window(sc, 0, -3, 560, 180);
}

// Lit pixels on one pixel row, between two pixel columns.
int lit_on_row(const Screen& sc, int row, int from, int to)
{
    int n = 0;
    for (int x = from; x <= to; ++x)
        n += pixel_lit(sc, x, row);
    return n;
}

TEST(TraceDrawing, SegmentsStartFromThePreviousHeightRoundedHalfToEven)
{
    // A flat stretch at height v over columns 90 to 110. Heights 100 map to
    // pixel row 76 and 101 (and 100.5, 100.7) to row 75: each segment of the
    // stretch starts on the row of its start height and ends on row 75.
    struct Case {
        float v;
        bool starts_on_76;  // the start height is 100
    } cases[] = {{100.5f, true}, {100.7f, false}, {100.2f, true}, {101.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        Harness h("");
        plot_window(h);
        for (int col = 90; col <= 110; ++col)
            set_trace_value(h.s.trace, col, c.v);
        draw_trace(h.s);
        // Pixel columns of world x = 95 to 105, away from the ramps at both ends.
        const int lit = lit_on_row(h.platform.screen, 76, 15 + 98, 15 + 107);
        if (c.starts_on_76)
            EXPECT_GT(lit, 5);
        else
            EXPECT_EQ(lit, 0);
    }
}

TEST(TraceDrawing, TheFirstSegmentStartsAtTheOrigin)
{
    Harness h("");
    plot_window(h);
    set_trace_value(h.s.trace, 1, 50);
    draw_trace(h.s);
    // World (0, 0) is pixel (15, 158), the start of the first segment.
    EXPECT_TRUE(pixel_lit(h.platform.screen, 15, 158));
    // Column 0 itself is never given a height of its own.
    EXPECT_FALSE(pixel_lit(h.platform.screen, 15, 117));
}

}  // namespace
