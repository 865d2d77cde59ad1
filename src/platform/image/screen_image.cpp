#include "platform/image/screen_image.h"

#include "platform/screen/cell_view.h"

int16_t image_cell_height(const Screen& s) { return s.mode == ScreenMode::Graphics640x200 ? 8 : 16; }

ScreenImage render_screen_image(const Screen& s, const ConsoleFont* font)
{
    const int cell_h = image_cell_height(s);
    const int stretch = s.mode == ScreenMode::Graphics640x200 ? 2 : 1;
    if (font && (font->width != kCellPixelWidth || font->height != cell_h))
        font = nullptr;

    // The picture at the mode's own resolution first.
    const int w = s.text.cols * kCellPixelWidth;
    const int h = s.text.rows * cell_h;
    std::vector<uint8_t> raster(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    ScreenImage img;
    for (int16_t r = 1; r <= s.text.rows; ++r)
        for (int16_t c = 1; c <= s.text.cols; ++c) {
            const int x0 = (c - 1) * kCellPixelWidth;
            const int y0 = (r - 1) * cell_h;
            const char32_t ch = grid_cell(s.text, r, c).ch;
            const uint8_t* glyph = nullptr;
            if (ch != U' ') {
                if (!font) {
                    img.text_left_black = true;
                    continue;
                }
                glyph = font_glyph(*font, ch);
                if (!glyph)
                    glyph = font_glyph(*font, U'?');
            }
            for (int y = 0; y < cell_h; ++y)
                for (int x = 0; x < kCellPixelWidth; ++x) {
                    const bool lit = ch != U' ' ? (glyph && glyph_pixel(*font, glyph, x, y))
                                                : pixel_lit(s, x0 + x, y0 + y);
                    if (lit)
                        raster[static_cast<size_t>(y0 + y) * static_cast<size_t>(w) + static_cast<size_t>(x0 + x)] = 255;
                }
        }

    img.width = static_cast<int16_t>(w);
    img.height = static_cast<int16_t>(h * stretch);
    img.grey.reserve(static_cast<size_t>(w) * static_cast<size_t>(img.height));
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < stretch; ++k)
            img.grey.insert(img.grey.end(), raster.begin() + static_cast<std::ptrdiff_t>(y) * w,
                            raster.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
    return img;
}
