// Bitmap console fonts in the PSF formats (version 1 and 2) that Linux
// consoles use, plain or gzip-compressed as Debian ships them. They draw the
// characters of the graphics screen when it is saved as an image: 8 x 8
// glyphs for the 640 x 200 mode, 8 x 16 for the 640 x 480 mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ConsoleFont {
    int16_t width = 0;
    int16_t height = 0;
    int16_t glyph_count = 0;
    int16_t row_bytes = 0;  // bytes of one glyph row, the leftmost pixel in the top bit
    std::vector<uint8_t> glyphs;
    std::unordered_map<char32_t, int16_t> unicode;  // character -> glyph; empty without a table
    std::string path;                               // where it was read from
};

// Reads a font from the bytes of a PSF file (not compressed). Returns an
// empty text on success, else the cause.
std::string parse_console_font(std::string_view bytes, ConsoleFont& font);
// Reads a font file, gzip-compressed or not.
std::string load_console_font(const std::string& path, ConsoleFont& font);

// The glyph of a character: by the font's unicode table, else an ASCII
// character by its code as the glyph number. nullptr when the font has none.
const uint8_t* font_glyph(const ConsoleFont& font, char32_t ch);
// Whether pixel (x, y) of a glyph is set, from its top left corner.
bool glyph_pixel(const ConsoleFont& font, const uint8_t* glyph, int x, int y);

// The folder searched for fonts: $XRDTRACE_FONT_DIR, else the system's
// console font folder.
std::string console_font_folder();
// The first font 8 pixels wide and `height` high in the folder, Latin ones
// first, then those with the broadest repertoire; nullopt when none fits.
std::optional<ConsoleFont> find_console_font(int16_t height, const std::string& folder);
