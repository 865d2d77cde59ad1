#include "platform/image/console_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/psf_fonts.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Row y of a character's glyph as a byte, for comparing with the bytes a
// test font was built from.
int glyph_row(const ConsoleFont& f, char32_t ch, int y)
{
    const uint8_t* g = font_glyph(f, ch);
    if (!g)
        return -1;
    int row = 0;
    for (int x = 0; x < 8; ++x)
        row = row << 1 | (glyph_pixel(f, g, x, y) ? 1 : 0);
    return row;
}

// A version 1 table: glyph 1 stands for U+263A and U+00E9, and for the
// sequence e + combining acute, which must not claim "e"; glyph 2 for U+00C4.
TEST(ConsoleFont, Psf1GlyphsAndUnicodeTable)
{
    std::vector<uint16_t> table;
    for (int g = 0; g < 256; ++g) {
        if (g == 1)
            table.insert(table.end(), {0x263A, 0x00E9, 0xFFFE, 0x0065, 0x0301});
        else if (g == 2)
            table.push_back(0x00C4);
        else if (g >= 32 && g < 127)
            table.push_back(static_cast<uint16_t>(g));
        table.push_back(0xFFFF);
    }
    ConsoleFont f;
    ASSERT_EQ(parse_console_font(psf1_font(8, table), f), "");
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 8);
    EXPECT_EQ(f.glyph_count, 256);
    EXPECT_EQ(glyph_row(f, U'A', 0), 65);
    EXPECT_EQ(glyph_row(f, U'A', 7), 65);
    EXPECT_EQ(glyph_row(f, U'\u263A', 3), 1);
    EXPECT_EQ(glyph_row(f, U'\u00E9', 3), 1);
    EXPECT_EQ(glyph_row(f, U'\u00C4', 3), 2);
    EXPECT_EQ(glyph_row(f, U'e', 3), 'e');  // the sequence did not take it
    EXPECT_EQ(font_glyph(f, U'\u4E00'), nullptr);

    // Without a table, ASCII goes by code and nothing else is found.
    ASSERT_EQ(parse_console_font(psf1_font(16), f), "");
    EXPECT_EQ(f.height, 16);
    EXPECT_EQ(glyph_row(f, U'~', 15), '~');
    EXPECT_EQ(font_glyph(f, U'\u00E9'), nullptr);
}

// Version 2, 8 x 16 with three glyphs: 0 blank, 1 a frame (rows 0 and 15
// full, the rest the two edge pixels), 2 a dot. The table gives glyph 1 to
// "A" and Greek capital alpha, glyph 2 to "?".
TEST(ConsoleFont, Psf2GlyphsAndUnicodeTable)
{
    std::string glyphs(16, '\0');
    glyphs += '\xFF';
    glyphs.append(14, '\x81');
    glyphs += '\xFF';
    glyphs.append(7, '\0');
    glyphs += '\x18';
    glyphs.append(8, '\0');
    const std::string table = std::string("\xFF") + "A\xCE\x91\xFF" + "?\xFF";
    ConsoleFont f;
    ASSERT_EQ(parse_console_font(psf2_font(8, 16, 3, glyphs, table), f), "");
    EXPECT_EQ(f.glyph_count, 3);
    EXPECT_EQ(glyph_row(f, U'A', 0), 0xFF);
    EXPECT_EQ(glyph_row(f, U'A', 1), 0x81);
    EXPECT_EQ(glyph_row(f, U'\u0391', 15), 0xFF);
    EXPECT_EQ(glyph_row(f, U'?', 7), 0x18);
    EXPECT_EQ(glyph_row(f, U'?', 8), 0);
    EXPECT_EQ(glyph_row(f, U'\x01', 0), 0xFF);  // no table entry: glyph 1 by its code
    EXPECT_EQ(font_glyph(f, U'B'), nullptr);    // code 66 is past the last glyph

    // A glyph 10 pixels wide takes two bytes a row; pixel 8 is the top bit
    // of the second.
    ASSERT_EQ(parse_console_font(psf2_font(10, 1, 1, std::string("\x01\x80", 2)), f), "");
    EXPECT_EQ(f.row_bytes, 2);
    const uint8_t* g = font_glyph(f, U'\0');
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(glyph_pixel(f, g, 7, 0));
    EXPECT_TRUE(glyph_pixel(f, g, 8, 0));
    EXPECT_FALSE(glyph_pixel(f, g, 9, 0));
    EXPECT_FALSE(glyph_pixel(f, g, 10, 0));  // outside the glyph
}

TEST(ConsoleFont, BrokenFontsAreRefused)
{
    std::string good_glyphs(3 * 16, '\0');
    std::string small_header = psf2_font(8, 16, 3, good_glyphs);
    small_header[8] = 16;  // header size 16
    std::string wrong_size = psf2_font(8, 16, 3, good_glyphs);
    wrong_size[20] = 15;  // 15 bytes a glyph for 16 rows
    std::string huge_count = psf2_font(8, 16, 3, good_glyphs);
    huge_count.replace(16, 4, "\xFF\xFF\xFF\xFF");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a font", "hello, world, this is no font at all"},
        {"version 1 glyphs cut short", psf1_font(8).substr(0, 4 + 255 * 8)},
        {"version 1 table cut short", psf1_font(8, std::vector<uint16_t>(255, 0xFFFF))},
        {"version 1 height 0", psf1_font(0)},
        {"version 2 header too small", small_header},
        {"version 2 glyph size mismatch", wrong_size},
        {"version 2 glyph count out of range", huge_count},
        {"version 2 glyphs cut short", psf2_font(8, 16, 3, good_glyphs.substr(0, 40))},
        {"version 2 table cut short", psf2_font(8, 16, 3, good_glyphs, "\xFF" "A\xFF")},
        {"version 2 table broken UTF-8", psf2_font(8, 16, 3, good_glyphs, "\xFF\xCE" "A\xFF\xFF")},
        {"version 2 table character past the end", psf2_font(8, 16, 3, good_glyphs, "\xFF\xFF\xE2\x94")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleFont f;
        EXPECT_NE(parse_console_font(c.bytes, f), "");
        EXPECT_EQ(f.glyph_count, 0);
        EXPECT_TRUE(f.glyphs.empty());
    }
}

TEST(ConsoleFont, ReadsGzipAndPlainFilesAndRefusesBrokenOnes)
{
    TempFolder dir;
    const std::string font = psf1_font(8);
    ASSERT_TRUE(write_gzip(dir.file("a.psf.gz"), font));
    std::ofstream(dir.file("b.psf"), std::ios::binary) << font;
    for (const char* name : {"a.psf.gz", "b.psf"}) {
        SCOPED_TRACE(name);
        ConsoleFont f;
        EXPECT_EQ(load_console_font(dir.file(name), f), "");
        EXPECT_EQ(f.glyph_count, 256);
        EXPECT_EQ(glyph_row(f, U'x', 2), 'x');
        EXPECT_EQ(f.path, dir.file(name));
    }

    // A compressed file cut in the middle, a file that is not there.
    std::ifstream in(dir.file("a.psf.gz"), std::ios::binary);
    const std::string gz((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir.file("cut.psf.gz"), std::ios::binary) << gz.substr(0, gz.size() / 2);
    ConsoleFont f;
    const std::string cut = load_console_font(dir.file("cut.psf.gz"), f);
    EXPECT_NE(cut.find("cut.psf.gz: "), std::string::npos) << cut;
    EXPECT_EQ(f.glyph_count, 0);
    EXPECT_NE(load_console_font(dir.file("none.psf.gz"), f), "");
}

// The search takes 8-pixel-wide fonts of the height asked for, Latin ones
// first, the PC's own shapes before others; broken files and other sizes
// are passed over.
TEST(ConsoleFont, FindsTheFontOfTheCellSize)
{
    TempFolder dir;
    const std::string tall = psf2_font(8, 16, 1, std::string(16, '\x0F'));
    ASSERT_TRUE(write_gzip(dir.file("Uni2-VGA16.psf.gz"), tall));
    ASSERT_TRUE(write_gzip(dir.file("Lat15-Terminus16.psf.gz"), tall));
    ASSERT_TRUE(write_gzip(dir.file("Lat15-VGA16.psf.gz"), tall));
    ASSERT_TRUE(write_gzip(dir.file("Lat15-VGA14.psf.gz"), psf1_font(14)));
    ASSERT_TRUE(write_gzip(dir.file("Lat15-Fixed8.psf.gz"), "not a font"));
    ASSERT_TRUE(write_gzip(dir.file("Uni1-VGA8.psf.gz"), psf1_font(8)));
    ASSERT_TRUE(write_gzip(dir.file("Lat15-Wide16.psf.gz"), psf2_font(16, 16, 1, std::string(32, '\0'))));
    std::ofstream(dir.file("README"), std::ios::binary) << "not a font";

    const auto f16 = find_console_font(16, dir.path.string());
    ASSERT_TRUE(f16.has_value());
    EXPECT_EQ(f16->path, dir.file("Lat15-VGA16.psf.gz"));
    const auto f8 = find_console_font(8, dir.path.string());
    ASSERT_TRUE(f8.has_value());
    EXPECT_EQ(f8->path, dir.file("Uni1-VGA8.psf.gz"));
    EXPECT_FALSE(find_console_font(12, dir.path.string()).has_value());
    EXPECT_FALSE(find_console_font(16, dir.file("no-such-folder")).has_value());

    setenv("XRDTRACE_FONT_DIR", dir.path.c_str(), 1);
    EXPECT_EQ(console_font_folder(), dir.path.string());
    unsetenv("XRDTRACE_FONT_DIR");
    EXPECT_EQ(console_font_folder(), "/usr/share/consolefonts");
}

// The fonts the system ships, where they are installed: both cell sizes are
// found, with distinct glyphs for letters and a blank space.
TEST(ConsoleFont, SystemFontsOfBothCellSizes)
{
    if (!fs::exists("/usr/share/consolefonts"))
        GTEST_SKIP() << "no console fonts installed";
    for (int16_t height : {8, 16}) {
        SCOPED_TRACE(height);
        const auto f = find_console_font(height, "/usr/share/consolefonts");
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->width, 8);
        EXPECT_EQ(f->height, height);
        ASSERT_NE(font_glyph(*f, U'A'), nullptr);
        ASSERT_NE(font_glyph(*f, U'B'), nullptr);
        EXPECT_NE(f->glyphs.size(), 0u);
        bool space_lit = false, a_lit = false, a_differs = false;
        for (int y = 0; y < height; ++y) {
            space_lit |= glyph_row(*f, U' ', y) != 0;
            a_lit |= glyph_row(*f, U'A', y) != 0;
            a_differs |= glyph_row(*f, U'A', y) != glyph_row(*f, U'B', y);
        }
        EXPECT_FALSE(space_lit);
        EXPECT_TRUE(a_lit);
        EXPECT_TRUE(a_differs);
    }
}

}  // namespace
