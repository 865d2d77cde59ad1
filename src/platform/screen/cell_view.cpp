/*
 * Decides what each character cell shows and builds the screen's text from that. Pixels are
 * consulted only where the grid holds a blank; cell_dots then reduces them to eight bits, which
 * become a braille character or a coarse ASCII mark. The screen is only read, so a result reflects
 * its state at the time of the call.
 */
#include "platform/screen/cell_view.h"

int16_t cell_pixel_height(const Screen& s) { return s.mode == ScreenMode::Graphics640x480 ? 16 : 8; }

bool pixel_lit(const Screen& s, int x, int y)
{
    const PixelPlane& p = s.pixels;
    // Must precede the lookup: the plane is one row-major array, so an x past the right edge would
    // land in the next row.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height)
        return false;
    return p.colour[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] != 0;
}

uint8_t cell_dots(const Screen& s, int16_t row, int16_t col)
{
    if (s.pixels.colour.empty())
        return 0;
    static constexpr uint8_t kLeft[4] = {0x01, 0x02, 0x04, 0x40};
    static constexpr uint8_t kRight[4] = {0x08, 0x10, 0x20, 0x80};
    const PixelPlane& p = s.pixels;
    const int h = cell_pixel_height(s);
    // Four bands per cell: 2 pixel rows each at height 8, 4 at height 16.
    const int block_h = h / 4;
    // Cells count from 1 and pixels from 0: row 2, column 3 at height 8 starts at x 16, y 8.
    const int x0 = (col - 1) * kCellPixelWidth;
    const int y0 = (row - 1) * h;
    // The faster path below reads eight pixels per row unchecked, so it may run only for cells
    // wholly inside the plane.
    if (x0 < 0 || y0 < 0 || x0 + kCellPixelWidth > p.width || y0 + h > p.height) {
        // A cell at the edge of a smaller plane: pixel by pixel, with bounds.
        uint8_t dots = 0;
        for (int band = 0; band < 4; ++band)
            for (int y = y0 + band * block_h; y < y0 + (band + 1) * block_h; ++y)
                for (int x = x0; x < x0 + kCellPixelWidth; ++x)
                    if (pixel_lit(s, x, y))
                        dots |= (x < x0 + kCellPixelWidth / 2) ? kLeft[band] : kRight[band];
        return dots;
    }
    uint8_t dots = 0;
    for (int band = 0; band < 4; ++band) {
        bool left = false, right = false;
        for (int y = y0 + band * block_h; y < y0 + (band + 1) * block_h; ++y) {
            const uint8_t* px = &p.colour[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x0)];
            left = left || (px[0] | px[1] | px[2] | px[3]) != 0;
            right = right || (px[4] | px[5] | px[6] | px[7]) != 0;
        }
        if (left)
            dots |= kLeft[band];
        if (right)
            dots |= kRight[band];
    }
    return dots;
}

char32_t cell_character(const Screen& s, int16_t row, int16_t col)
{
    const char32_t ch = grid_cell(s.text, row, col).ch;
    if (ch != U' ')
        return ch;
    const uint8_t dots = cell_dots(s, row, col);
    // No dots gives a plain blank, not the empty braille U+2800, because screen_text trims only
    // plain blanks. Dots 0x01 and 0x80 together give U+2881.
    return dots == 0 ? U' ' : static_cast<char32_t>(0x2800 + dots);
}

char ascii_cell_character(const Screen& s, int16_t row, int16_t col)
{
    const char32_t ch = grid_cell(s.text, row, col).ch;
    if (ch != U' ')
        return (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '?';
    const uint8_t dots = cell_dots(s, row, col);
    // 0x1B is 0x01, 0x02, 0x08 and 0x10; 0xE4 below holds the other four bits.
    const bool upper = (dots & 0x1B) != 0;  // the two upper bands
    const bool lower = (dots & 0xE4) != 0;  // the two lower bands
    if (upper && lower)
        return ':';
    if (upper)
        return '\'';
    if (lower)
        return '.';
    return ' ';
}

std::string screen_text(const Screen& s)
{
    std::string out;
    for (int16_t r = 1; r <= s.text.rows; ++r) {
        std::string line;
        for (int16_t c = 1; c <= s.text.cols; ++c)
            append_utf8(line, cell_character(s, r, c));
        // On an all-blank line the search returns npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}
