#include "platform/image/png_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "support/graphics_screen.h"
#include "support/png_reading.h"
#include "support/psf_fonts.h"

namespace {

Picture screen_picture(const Screen& s, const ConsoleFont* font8, const ConsoleFont* font16, bool& left_black)
{
    ScreenPng png;
    EXPECT_EQ(write_screen_png(s, font8, font16, png), "");
    left_black = png.text_left_black;
    return read_png(png.bytes);
}

ConsoleFont tiny_font(const std::string& bytes)
{
    ConsoleFont f;
    EXPECT_EQ(parse_console_font(bytes, f), "");
    return f;
}

// The axis of the normal plot (pixel row 158, columns 15 to 590) and one
// grid dot (79, 76). Every pixel row comes out twice.
TEST(ScreenPng, LowResolutionRowsAreDoubled)
{
    Screen s = blank_graphics_screen(ScreenMode::Graphics640x200);
    for (int x = 15; x <= 590; ++x)
        light(s, x, 158);
    light(s, 79, 76);
    bool left_black = true;
    const Picture p = screen_picture(s, nullptr, nullptr, left_black);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 400);
    EXPECT_FALSE(left_black);
    for (int y : {316, 317}) {
        EXPECT_TRUE(p.white(15, y));
        EXPECT_TRUE(p.white(590, y));
        EXPECT_FALSE(p.white(14, y));
        EXPECT_FALSE(p.white(591, y));
    }
    EXPECT_TRUE(p.white(79, 152));
    EXPECT_TRUE(p.white(79, 153));
    EXPECT_FALSE(p.white(79, 151));
    EXPECT_FALSE(p.white(79, 154));
    EXPECT_EQ(p.white_count(), 2 * (576 + 1));
}

// The high-resolution plot keeps its size: the axis on row 325 only, and a
// pixel of any colour but 0 is white.
TEST(ScreenPng, HighResolutionAsItIs)
{
    Screen s = blank_graphics_screen(ScreenMode::Graphics640x480);
    for (int x = 15; x <= 590; ++x)
        light(s, x, 325, 15);
    light(s, 300, 150, 3);
    bool left_black = true;
    const Picture p = screen_picture(s, nullptr, nullptr, left_black);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    EXPECT_TRUE(p.white(15, 325));
    EXPECT_FALSE(p.white(15, 324));
    EXPECT_FALSE(p.white(15, 326));
    EXPECT_TRUE(p.white(300, 150));
    EXPECT_EQ(p.white_count(), 576 + 1);
}

// Each pixel of a character's cell is its glyph's pixel, whatever the cell's
// pixels were (doubled in the 640 x 200 mode).
void expect_glyph_in_cell(const Picture& p, const ConsoleFont& f, char32_t ch, int16_t row, int16_t col, int stretch)
{
    const uint8_t* g = font_glyph(f, ch);
    ASSERT_NE(g, nullptr);
    for (int y = 0; y < f.height * stretch; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(p.white((col - 1) * 8 + x, (row - 1) * f.height * stretch + y), glyph_pixel(f, g, x, y / stretch))
                << "cell " << row << "," << col << " pixel " << x << "," << y;
}

TEST(ScreenPng, CharactersAreDrawnWithTheirGlyphsOverThePixels)
{
    // Glyph g of the tiny font has every row equal to the byte g: "A" is
    // 01000001, so its cell's lit pixel (0, 0) must go dark.
    const ConsoleFont font8 = tiny_font(psf1_font(8));
    Screen s = blank_graphics_screen(ScreenMode::Graphics640x200);
    light(s, 0, 0);
    put_text(s, 1, 1, "A");
    grid_cell(s.text, 1, 2).ch = U'\u4E00';  // not in the font: drawn as "?"
    bool left_black = true;
    const Picture p = screen_picture(s, &font8, nullptr, left_black);
    EXPECT_FALSE(left_black);
    EXPECT_FALSE(p.white(0, 0));
    EXPECT_TRUE(p.white(1, 0));
    EXPECT_TRUE(p.white(7, 15));
    expect_glyph_in_cell(p, font8, U'A', 1, 1, 2);
    expect_glyph_in_cell(p, font8, U'?', 1, 2, 2);
    EXPECT_EQ(p.white_count(), 16 * (2 + 6));  // 'A' has 2 pixels a row, '?' (00111111) 6

    // The system's 8 x 16 font on the caption of the high-resolution plot.
    const auto font16 = find_console_font(16, "/usr/share/consolefonts");
    if (!font16)
        GTEST_SKIP() << "no 8 x 16 console font installed";
    Screen hi = blank_graphics_screen(ScreenMode::Graphics640x480);
    put_text(hi, 23, 33, "2 theta", 15);
    const Picture q = screen_picture(hi, &font8, &*font16, left_black);
    EXPECT_FALSE(left_black);
    for (int16_t i = 0; i < 7; ++i)
        expect_glyph_in_cell(q, *font16, U"2 theta"[i], 23, static_cast<int16_t>(33 + i), 1);
}

// Without a font of the cell size, character cells stay black and the
// result says so; the pixels elsewhere are drawn all the same.
TEST(ScreenPng, WithoutAFontCharacterCellsStayBlack)
{
    const ConsoleFont font16 = tiny_font(psf1_font(16));
    Screen s = blank_graphics_screen(ScreenMode::Graphics640x200);
    light(s, 0, 0);
    light(s, 8, 0);
    put_text(s, 1, 1, "A");
    for (const ConsoleFont* font8 : {static_cast<const ConsoleFont*>(nullptr), &font16}) {
        SCOPED_TRACE(font8 ? "font of the wrong height" : "no font");
        bool left_black = false;
        const Picture p = screen_picture(s, font8, &font16, left_black);
        EXPECT_TRUE(left_black);
        EXPECT_FALSE(p.white(0, 0));
        EXPECT_TRUE(p.white(8, 0));
        EXPECT_TRUE(p.white(8, 1));
        EXPECT_EQ(p.white_count(), 2);
    }
}

TEST(ScreenPng, TextScreenIn8By16Cells)
{
    const ConsoleFont font16 = tiny_font(psf1_font(16));
    Screen s;
    grid_cell(s.text, 25, 80).ch = U'A';
    bool left_black = true;
    const Picture p = screen_picture(s, nullptr, &font16, left_black);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 400);
    expect_glyph_in_cell(p, font16, U'A', 25, 80, 1);
    EXPECT_EQ(p.white_count(), 16 * 2);
}

TEST(ScreenPng, AnEmptyPictureIsRefused)
{
    std::string bytes = "old";
    EXPECT_NE(encode_png(ScreenImage{}, bytes), "");
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
