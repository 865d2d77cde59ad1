#include "platform/image/console_font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include <zlib.h>

namespace {

constexpr size_t kMaxFontFile = 4u << 20;  // far beyond any console font
constexpr uint32_t kMaxSide = 64;

uint32_t le16(std::string_view b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Takes the glyph bitmaps that follow the header; checks that they fit.
std::string take_glyphs(std::string_view bytes, size_t start, uint32_t count, uint32_t width, uint32_t height,
                        ConsoleFont& font)
{
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return "glyph size " + std::to_string(width) + " x " + std::to_string(height) + " out of range";
    if (count < 1 || count > 32767)
        return "glyph count " + std::to_string(count) + " out of range";
    const size_t row_bytes = (width + 7) / 8;
    const size_t size = static_cast<size_t>(count) * height * row_bytes;
    if (start > bytes.size() || bytes.size() - start < size)
        return "glyph data cut short";
    font.width = static_cast<int16_t>(width);
    font.height = static_cast<int16_t>(height);
    font.glyph_count = static_cast<int16_t>(count);
    font.row_bytes = static_cast<int16_t>(row_bytes);
    font.glyphs.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return {};
}

// Version 1: 16-bit entries per glyph, 0xFFFE before combining sequences
// (not used here), 0xFFFF after the glyph's last entry.
std::string take_psf1_table(std::string_view b, size_t at, ConsoleFont& font)
{
    for (int16_t glyph = 0; glyph < font.glyph_count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > b.size())
                return "unicode table cut short";
            const uint32_t u = le16(b, at);
            at += 2;
            if (u == 0xFFFF)
                break;
            if (u == 0xFFFE)
                in_sequence = true;
            else if (!in_sequence)
                font.unicode.emplace(static_cast<char32_t>(u), glyph);
        }
    }
    return {};
}

// Version 2: UTF-8 characters per glyph, 0xFE before combining sequences,
// 0xFF after the glyph's last entry.
std::string take_psf2_table(std::string_view b, size_t at, ConsoleFont& font)
{
    for (int16_t glyph = 0; glyph < font.glyph_count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at >= b.size())
                return "unicode table cut short";
            const uint8_t lead = static_cast<uint8_t>(b[at]);
            if (lead == 0xFF) {
                ++at;
                break;
            }
            if (lead == 0xFE) {
                in_sequence = true;
                ++at;
                continue;
            }
            size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
            if (len == 0 || at + len > b.size())
                return "unicode table holds a broken character";
            char32_t u = len == 1 ? lead : lead & (0x7F >> len);
            for (size_t i = 1; i < len; ++i) {
                const uint8_t cont = static_cast<uint8_t>(b[at + i]);
                if ((cont & 0xC0) != 0x80)
                    return "unicode table holds a broken character";
                u = (u << 6) | (cont & 0x3F);
            }
            at += len;
            if (!in_sequence)
                font.unicode.emplace(u, glyph);
        }
    }
    return {};
}

int name_rank(const std::string& name)
{
    // Latin fonts hold every character the program prints; the Unicode ones
    // come next, the broadest first.
    static const char* const kPrefixes[] = {"Lat15-", "Uni2-", "Uni1-", "Uni3-", "Lat"};
    for (size_t i = 0; i < std::size(kPrefixes); ++i)
        if (name.rfind(kPrefixes[i], 0) == 0)
            return static_cast<int>(i);
    return static_cast<int>(std::size(kPrefixes));
}

int style_rank(const std::string& name)
{
    if (name.find("-VGA") != std::string::npos)
        return 0;  // the PC's own character shapes
    if (name.find("-Fixed") != std::string::npos)
        return 1;
    return 2;
}

bool font_file_name(const std::string& name)
{
    for (const char* ext : {".psf", ".psf.gz", ".psfu", ".psfu.gz"}) {
        const std::string e = ext;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::string parse_console_font(std::string_view b, ConsoleFont& font)
{
    font = ConsoleFont{};
    std::string err;
    if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04) {
        const uint8_t mode = static_cast<uint8_t>(b[2]);
        const uint8_t height = static_cast<uint8_t>(b[3]);
        err = take_glyphs(b, 4, (mode & 0x01) ? 512 : 256, 8, height, font);
        if (err.empty() && (mode & 0x06))
            err = take_psf1_table(b, 4 + font.glyphs.size(), font);
    } else if (b.size() >= 32 && static_cast<uint8_t>(b[0]) == 0x72 && static_cast<uint8_t>(b[1]) == 0xB5 &&
               static_cast<uint8_t>(b[2]) == 0x4A && static_cast<uint8_t>(b[3]) == 0x86) {
        const uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16), glyph_bytes = le32(b, 20);
        const uint32_t height = le32(b, 24), width = le32(b, 28);
        if (header < 32)
            err = "header size " + std::to_string(header) + " too small";
        else if (width > kMaxSide || height > kMaxSide || glyph_bytes != height * ((width + 7) / 8))
            err = "glyph size does not match its bytes";
        else
            err = take_glyphs(b, header, count, width, height, font);
        if (err.empty() && (flags & 0x01))
            err = take_psf2_table(b, header + font.glyphs.size(), font);
    } else {
        err = "not a PSF font";
    }
    if (!err.empty())
        font = ConsoleFont{};
    return err;
}

std::string load_console_font(const std::string& path, ConsoleFont& font)
{
    font = ConsoleFont{};
    gzFile f = gzopen(path.c_str(), "rb");  // reads a file that is not compressed as it is
    if (!f)
        return path + ": cannot be opened";
    std::string bytes;
    char buf[16384];
    std::string err;
    for (;;) {
        const int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            int code = 0;
            err = path + ": " + gzerror(f, &code);
            break;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kMaxFontFile) {
            err = path + ": too large for a console font";
            break;
        }
    }
    // A compressed stream that stops early is reported only when closing.
    if (gzclose_r(f) != Z_OK && err.empty())
        err = path + ": compressed data cut short";
    if (!err.empty())
        return err;
    err = parse_console_font(bytes, font);
    if (!err.empty())
        return path + ": " + err;
    font.path = path;
    return {};
}

const uint8_t* font_glyph(const ConsoleFont& font, char32_t ch)
{
    int32_t index = -1;
    if (const auto it = font.unicode.find(ch); it != font.unicode.end())
        index = it->second;
    else if (ch < 128)
        index = static_cast<int32_t>(ch);
    if (index < 0 || index >= font.glyph_count)
        return nullptr;
    return font.glyphs.data() + static_cast<size_t>(index) * static_cast<size_t>(font.height) * static_cast<size_t>(font.row_bytes);
}

bool glyph_pixel(const ConsoleFont& font, const uint8_t* glyph, int x, int y)
{
    if (x < 0 || y < 0 || x >= font.width || y >= font.height)
        return false;
    const uint8_t byte = glyph[static_cast<size_t>(y) * static_cast<size_t>(font.row_bytes) + static_cast<size_t>(x / 8)];
    return (byte >> (7 - x % 8)) & 1;
}

std::string console_font_folder()
{
    const char* dir = std::getenv("XRDTRACE_FONT_DIR");
    return (dir && *dir) ? dir : "/usr/share/consolefonts";
}

std::optional<ConsoleFont> find_console_font(int16_t height, const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (font_file_name(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::make_tuple(name_rank(a), style_rank(a), a) < std::make_tuple(name_rank(b), style_rank(b), b);
    });
    for (const std::string& name : names) {
        ConsoleFont font;
        if (load_console_font(folder + "/" + name, font).empty() && font.width == 8 && font.height == height)
            return font;
    }
    return std::nullopt;
}
