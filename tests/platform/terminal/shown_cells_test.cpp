#include "platform/terminal/shown_cells.h"

#include <gtest/gtest.h>

#include <string>

#include "support/graphics_screen.h"

namespace {

struct PixelCase {
    const char* what;
    ScreenMode mode;
    int x, y;
    uint8_t colour;
    int16_t row, col;  // the cell that holds the pixel
    char32_t braille;
    char ascii;
};

// One lit pixel in a blank screen: its cell shows one braille dot (or the
// ASCII mark of its half) in white on black; every other cell stays blank.
TEST(ShownCells, OnePixelLightsOneDotOfItsCell)
{
    const PixelCase cases[] = {
        {"top left pixel", ScreenMode::Graphics640x200, 0, 0, 1, 1, 1, U'\u2801', '\''},
        {"8x8: bottom right pixel, rows 6-7 are the last band", ScreenMode::Graphics640x200, 7, 7, 1, 1, 1, U'\u2880', '.'},
        {"8x8: x 4 is the right column, y 2 the second band", ScreenMode::Graphics640x200, 4, 2, 1, 1, 1, U'\u2810', '\''},
        {"8x8: second row of cells", ScreenMode::Graphics640x200, 9, 8, 1, 2, 2, U'\u2801', '\''},
        {"8x16: y 15 is the last band of rows 12-15", ScreenMode::Graphics640x480, 3, 15, 15, 1, 1, U'\u2840', '.'},
        {"8x16: y 7 is the second band", ScreenMode::Graphics640x480, 0, 7, 15, 1, 1, U'\u2802', '\''},
        {"8x16: y 8 is the third band, lower half", ScreenMode::Graphics640x480, 0, 8, 15, 1, 1, U'\u2804', '.'},
        {"any colour but 0 is lit", ScreenMode::Graphics640x480, 639, 479, 4, 30, 80, U'\u2880', '.'},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s = blank_graphics_screen(c.mode);
        light(s, c.x, c.y, c.colour);
        EXPECT_EQ(shown_cell(s, c.row, c.col, true), (Cell{c.braille, kPixelColour, 0}));
        EXPECT_EQ(shown_cell(s, c.row, c.col, false), (Cell{static_cast<char32_t>(c.ascii), kPixelColour, 0}));
        const TextGrid g = shown_grid(s, true);
        int16_t blanks = 0;
        for (const Cell& cell : g.cells)
            blanks = static_cast<int16_t>(blanks + (cell.ch == U' '));
        EXPECT_EQ(blanks, g.rows * g.cols - 1);
    }
}

TEST(ShownCells, BothHalvesAndAFullCell)
{
    Screen s = blank_graphics_screen(ScreenMode::Graphics640x200);
    light(s, 0, 0);
    light(s, 7, 7);
    EXPECT_EQ(shown_cell(s, 1, 1, true).ch, U'\u2881');
    EXPECT_EQ(shown_cell(s, 1, 1, false).ch, U':');
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            light(s, x, y);
    EXPECT_EQ(shown_cell(s, 2, 2, true).ch, U'\u28FF');
}

// A character hides the cell's pixels. In the two-colour mode every
// foreground but 0 is the one white; the 16-colour mode keeps its colours.
TEST(ShownCells, CharactersShowOverPixelsInTheirColours)
{
    Screen low = blank_graphics_screen(ScreenMode::Graphics640x200);
    light(low, 0, 0);
    put_text(low, 1, 1, "A", 1);
    EXPECT_EQ(shown_cell(low, 1, 1, true), (Cell{U'A', kPixelColour, 0}));

    Screen high = blank_graphics_screen(ScreenMode::Graphics640x480);
    put_text(high, 22, 2, "0", 14);
    grid_cell(high.text, 22, 3).bg = 1;
    EXPECT_EQ(shown_cell(high, 22, 2, true), (Cell{U'0', 14, 0}));
    EXPECT_EQ(shown_cell(high, 22, 3, true), (Cell{U' ', kPixelColour, 0}));  // a blank shows its (unlit) pixels

    Screen text;
    grid_cell(text.text, 3, 4) = Cell{U' ', 12, 1};
    EXPECT_EQ(shown_cell(text, 3, 4, true), (Cell{U' ', 12, 1}));
}

// The redraw follows the shown characters: a pixel under a blank cell
// changes that cell only, a pixel under a character changes nothing.
TEST(ShownCells, APixelChangeMarksItsCellForRedraw)
{
    Screen s = blank_graphics_screen(ScreenMode::Graphics640x480);
    put_text(s, 23, 33, "2 theta");
    const TextGrid before = shown_grid(s, true);

    light(s, 100, 200);  // cell row 13, column 13
    EXPECT_EQ(changed_cells(before, shown_grid(s, true), 24), (std::vector<CellPosition>{{13, 13}}));

    Screen under = s;
    light(under, 33 * 8 - 8, 22 * 16 + 3);  // under the "2" at row 23, column 33
    EXPECT_TRUE(changed_cells(shown_grid(s, true), shown_grid(under, true), 24).empty());

    Screen second_dot = s;
    light(second_dot, 101, 200);  // same cell, same dot
    EXPECT_TRUE(changed_cells(shown_grid(s, true), shown_grid(second_dot, true), 24).empty());

    Screen below = s;
    light(below, 0, 479);  // row 30: beyond the 24 rows a terminal shows
    EXPECT_TRUE(changed_cells(shown_grid(s, true), shown_grid(below, true), 24).empty());
    EXPECT_EQ(changed_cells(shown_grid(s, true), shown_grid(below, true), 30), (std::vector<CellPosition>{{30, 1}}));
}

}  // namespace
