// Tiny console fonts built byte by byte, and a gzip writer, for the tests of
// the font reader and of the screen picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

inline void put_le32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void put_le16(std::string& b, uint32_t v)
{
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}

// A version 1 font of 256 glyphs 8 x height; glyph g's rows are all the
// byte g (so every glyph differs), glyph 0 is blank. table: the 16-bit
// entries of the unicode table as written, or empty for none.
inline std::string psf1_font(uint8_t height, const std::vector<uint16_t>& table = {})
{
    std::string b = {'\x36', '\x04', static_cast<char>(table.empty() ? 0x00 : 0x02), static_cast<char>(height)};
    for (int g = 0; g < 256; ++g)
        b.append(height, static_cast<char>(g));
    for (uint16_t u : table)
        put_le16(b, u);
    return b;
}

// A version 2 font: the header, the glyph bytes as given, then the table
// bytes (the flag for a table is set when the table is not empty).
inline std::string psf2_font(uint32_t width, uint32_t height, uint32_t count, const std::string& glyphs,
                             const std::string& table = {})
{
    std::string b = "\x72\xb5\x4a\x86";
    put_le32(b, 0);   // version
    put_le32(b, 32);  // header size
    put_le32(b, table.empty() ? 0 : 1);
    put_le32(b, count);
    put_le32(b, height * ((width + 7) / 8));
    put_le32(b, height);
    put_le32(b, width);
    return b + glyphs + table;
}

inline bool write_gzip(const std::string& path, const std::string& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb");
    if (!f)
        return false;
    const int n = gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    return gzclose(f) == Z_OK && n == static_cast<int>(bytes.size());
}
