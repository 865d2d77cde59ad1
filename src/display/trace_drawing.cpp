#include "display/trace_drawing.h"

#include "platform/screen/graphics.h"
#include "platform/platform.h"

void draw_trace(RunState& s)
{
    Screen& sc = s.console.platform->screen;
    double prev_x = 0, prev_y = 0;
    for (int16_t i = 1; i <= kTraceLastDrawn; ++i) {
        const double h = trace_value(s.trace, i);
        draw_line(sc, prev_x, prev_y, i, h);
        prev_x = i;
        prev_y = round_half_even(h);
    }
}
