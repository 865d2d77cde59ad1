// --png FILE: the plot as the browser leaves it, read back and compared with
// the reference's pixel plane and screen text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/png_reading.h"
#include "support/run_binary.h"

namespace {

std::string fixture(const std::string& name, const char* ext)
{
    return read_file(std::string(XRD_TEST_DATA "/display/") + name + ext);
}

// Pixel (x, y) of a binary PBM.
bool pbm_pixel(const std::string& pbm, int width, int x, int y)
{
    size_t at = 0;
    for (int lines = 0; lines < 2; ++lines)
        at = pbm.find('\n', at) + 1;
    const size_t row_bytes = static_cast<size_t>(width) / 8;
    const unsigned char byte = static_cast<unsigned char>(pbm[at + static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x) / 8]);
    return (byte >> (7 - x % 8)) & 1;
}

// The cells of the screen text that show a character of their own (not
// pixels): anything but a blank or a braille character.
std::vector<std::u32string> cell_rows(const std::string& text)
{
    std::vector<std::u32string> rows;
    std::u32string row;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t ch = c;
        size_t n = 1;
        if (c >= 0xE0) {
            ch = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0) {
            ch = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
            n = 2;
        }
        i += n;
        if (ch == U'\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += ch;
        }
    }
    return rows;
}

struct Case {
    const char* name;
    int height;      // of the pixel plane
    int cell_height;
};

TEST(PlotImage, PixelsAndTextCellsAsTheReferenceShowsThem)
{
    for (const Case& c : {Case{"silicon_browse", 200, 8}, Case{"triclinic_crowded", 200, 8}, Case{"cscl_hires", 480, 16}}) {
        SCOPED_TRACE(c.name);
        const BinaryRun r = run_binary(fixture(c.name, ".in"), {"--png", "plot.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture pic = read_png(read_file(r.dir / "plot.png"));
        // 640 x 200 is shown at 4:3 as 640 x 400, every row doubled.
        const int scale = c.height == 200 ? 2 : 1;
        ASSERT_EQ(pic.width, 640);
        ASSERT_EQ(pic.height, c.height * scale);
        const std::string pbm = fixture(c.name, ".plot.pbm");
        const std::vector<std::u32string> cells = cell_rows(fixture(c.name, ".plot.txt"));
        const auto has_character = [&](int x, int y) {
            const size_t row = static_cast<size_t>(y / c.cell_height), col = static_cast<size_t>(x / 8);
            if (row >= cells.size() || col >= cells[row].size())
                return false;
            const char32_t ch = cells[row][col];
            return ch != U' ' && !(ch >= 0x2800 && ch <= 0x28FF);
        };
        int compared = 0, lit = 0, glyph_cells_with_ink = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 640; ++x) {
                if (has_character(x, y))
                    continue;
                const bool want = pbm_pixel(pbm, 640, x, y);
                for (int k = 0; k < scale; ++k)
                    ASSERT_EQ(pic.white(x, y * scale + k), want) << x << "," << y;
                ++compared;
                lit += want;
            }
        EXPECT_GT(compared, 100000);
        EXPECT_GT(lit, 1000);  // axis, ticks, dots and the trace
        // Character cells carry their glyphs (the system has console fonts).
        for (size_t row = 0; row < cells.size(); ++row)
            for (size_t col = 0; col < cells[row].size(); ++col) {
                const char32_t ch = cells[row][col];
                if (ch == U' ' || (ch >= 0x2800 && ch <= 0x28FF))
                    continue;
                bool ink = false;
                for (int y = 0; y < c.cell_height * scale; ++y)
                    for (int x = 0; x < 8; ++x)
                        ink = ink || pic.white(static_cast<int>(col) * 8 + x, static_cast<int>(row) * c.cell_height * scale + y);
                glyph_cells_with_ink += ink;
            }
        EXPECT_GT(glyph_cells_with_ink, 100);
    }
}

TEST(PlotImage, NoPictureWithoutAPlot)
{
    const BinaryRun r = run_binary(read_file(XRD_TEST_DATA "/tiny_cell.in"), {"--png", "plot.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(r.dir / "plot.png"));
}

}  // namespace
