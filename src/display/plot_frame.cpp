#include "display/plot_frame.h"

#include "platform/screen/graphics.h"
#include "platform/platform.h"

namespace {

// Pixel corners of the plot in either layout; the high-resolution one only
// reaches further down.
constexpr int16_t kViewLeft = 15, kViewTop = 10, kViewRight = 590;
constexpr int16_t kViewBottomNormal = 160, kViewBottomHigh = 330;

// 5 degrees of 2 theta in world units.
constexpr float kTickStep = 15.555f;

void enter_mode(Screen& sc, ScreenMode mode, int16_t bottom)
{
    set_screen_mode(sc, mode);
    set_viewport(sc, kViewLeft, kViewTop, kViewRight, bottom);
    set_world_window(sc, kPlotWorldLeft, kPlotWorldBottom, kPlotWorldRight, kPlotWorldTop);
}

void print_at(Console& c, int16_t row, int16_t col, const Item& item, Ending ending)
{
    set_cursor(c, row, col);
    print_item(c, item, ending);
}

}  // namespace

void draw_plot_frame(RunState& s)
{
    Screen& sc = s.console.platform->screen;
    Console& c = s.console;
    // The plot always passes through the 640 x 200 mode first.
    enter_mode(sc, ScreenMode::Graphics640x200, kViewBottomNormal);
    if (s.hi_res_display != 0)
        enter_mode(sc, ScreenMode::Graphics640x480, kViewBottomHigh);

    print_at(c, 1, 15, "use the < > keys to scroll through peak data, space to end", Ending::EndOfLine);
    print_at(c, 2, 1, "      2 theta           h k l    I(relative) ", Ending::EndOfLine);
    print_at(c, 3, 1, "  PRIMARY  secondary  ", Ending::EndOfLine);

    set_cursor(c, 5, 35);
    print_item(c, "a=", Ending::Join);
    print_item(c, s.cell.a, Ending::NextZone);
    print_item(c, "   b=", Ending::Join);
    print_item(c, s.cell.b, Ending::NextZone);
    print_item(c, "   c=", Ending::Join);
    print_item(c, s.cell.c, Ending::EndOfLine);

    set_cursor(c, 6, 30);
    print_item(c, "alpha=", Ending::Join);
    print_item(c, s.cell.alpha, Ending::NextZone);
    print_item(c, "  beta=", Ending::Join);
    print_item(c, s.cell.beta, Ending::NextZone);
    print_item(c, "  gamma=", Ending::Join);
    print_item(c, s.cell.gamma, Ending::EndOfLine);

    print_at(c, 23, 33, "2 theta       Info saved in file 'TRACE.DAT'", Ending::EndOfLine);

    // Angle labels every 20 degrees, 8 text columns apart.
    for (int16_t i = 0; i <= 9; ++i)
        print_at(c, 22, static_cast<int16_t>(8 * i + 1), static_cast<int16_t>(20 * i), Ending::EndOfLine);

    draw_line(sc, 0, 0, 560, 0);
    // Ticks every 5 degrees with a dot grid above them, long ticks every 20
    // degrees. The last three steps lie right of the window and leave no mark.
    for (int16_t i = 0; i <= 39; ++i) {
        const double x = static_cast<float>(static_cast<double>(i) * static_cast<double>(kTickStep));
        draw_line(sc, x, 0, x, 3);
        for (const double y : {100.0, 75.0, 50.0, 25.0})
            draw_line(sc, x, y, x, y);
        if (i % 4 == 0)
            draw_line(sc, x, -3, x, 4);
    }
}
