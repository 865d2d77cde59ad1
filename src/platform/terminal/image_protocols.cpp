/*
 * Finds out which picture protocols a terminal supports and encodes pictures for them. The caller
 * sends kTerminalQuestions and passes what comes back to parse_terminal_answers, which separates
 * the answers from key input. A picture can then be shrunk or cropped and turned into a sixel or
 * kitty escape string. Nothing here reads from or writes to the terminal, and the encoders return
 * an empty string when they can't make a picture.
 */
#include "platform/terminal/image_protocols.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <sixel.h>
#include <zlib.h>

#include "platform/image/png_image.h"

bool parse_graphics_choice(std::string_view name, GraphicsChoice& choice)
{
    // Names match exactly, including case; for an unknown name choice keeps its old value.
    const std::pair<std::string_view, GraphicsChoice> names[] = {
        {"auto", GraphicsChoice::Auto},       {"sixel", GraphicsChoice::Sixel}, {"kitty", GraphicsChoice::Kitty},
        {"braille", GraphicsChoice::Braille}, {"ascii", GraphicsChoice::Ascii},
    };
    for (const auto& [n, c] : names)
        if (name == n) {
            choice = c;
            return true;
        }
    return false;
}

// The order matters: a terminal answers in the order asked, and the reply to the last question is
// the one that sets complete in the parser. By then, answers to the earlier questions have arrived
// if the terminal gives them at all.
const char kTerminalQuestions[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                                  "\x1b[14t"
                                  "\x1b[16t"
                                  "\x1b[c";

namespace {

// The numbers of a CSI parameter list "a;b;c".
std::vector<int> numbers_of(std::string_view params)
{
    std::vector<int> out;
    int n = 0;
    bool any = false;
    for (const char ch : params) {
        if (ch >= '0' && ch <= '9') {
            // The cap keeps a long run of digits from overflowing int. Characters other than
            // digits and semicolons are skipped, so "?62;4" gives 62 and 4, and an empty parameter
            // gives 0.
            n = std::min(n * 10 + (ch - '0'), 1000000);
            any = true;
        } else if (ch == ';') {
            out.push_back(any ? n : 0);
            n = 0;
            any = false;
        }
    }
    out.push_back(any ? n : 0);
    return out;
}

}  // namespace

TerminalAnswers parse_terminal_answers(std::string_view bytes, std::string& rest)
{
    TerminalAnswers a;
    size_t i = 0;
    while (i < bytes.size()) {
        // Whatever is not an answer is appended to rest in its original order, so keys pressed
        // while the answers were coming in are not lost. An ESC before any other character goes
        // there alone, and that character follows on the next pass.
        if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || (bytes[i + 1] != '[' && bytes[i + 1] != '_')) {
            if (bytes[i] == '\x1b' && i + 1 >= bytes.size()) {
                rest += bytes.substr(i);  // a sequence cut off
                break;
            }
            rest += bytes[i++];
            continue;
        }
        if (bytes[i + 1] == '_') {
            // APC ... ST: the kitty answer "Gi=31;OK".
            const size_t end = bytes.find("\x1b\\", i + 2);
            if (end == std::string_view::npos) {
                rest += bytes.substr(i);
                break;
            }
            const std::string_view body = bytes.substr(i + 2, end - i - 2);
            // A reply to query 31 other than OK is consumed too, but leaves kitty as it was; APC
            // strings with another start go to rest whole.
            if (body.substr(0, 6) == "Gi=31;")
                a.kitty = a.kitty || body.substr(6) == "OK";
            else
                rest += bytes.substr(i, end + 2 - i);
            i = end + 2;
            continue;
        }
        // CSI: parameter bytes, then the final byte.
        size_t j = i + 2;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
               static_cast<unsigned char>(bytes[j]) <= 0x3f)
            ++j;
        if (j >= bytes.size()) {
            rest += bytes.substr(i);
            break;
        }
        const std::string_view params = bytes.substr(i + 2, j - i - 2);
        const char final_byte = bytes[j];
        const std::vector<int> n = numbers_of(params);
        bool answer = false;
        if (final_byte == 'c' && !params.empty() && params[0] == '?') {
            answer = true;
            a.complete = true;
            // The first number is the terminal's class, not a feature, so the search starts at the
            // second: "?62;4;22" reports sixel through its 4.
            for (size_t k = 1; k < n.size(); ++k)
                a.sixel = a.sixel || n[k] == 4;
        } else if (final_byte == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
            answer = true;
            if (n[0] == 4) {
                // Height comes before width in these replies: "4;480;640" means an area 640 wide
                // and 480 high.
                a.area_height = n[1];
                a.area_width = n[2];
            } else {
                a.cell_height = n[1];
                a.cell_width = n[2];
            }
        }
        if (!answer)
            rest += bytes.substr(i, j + 1 - i);  // a key such as an arrow
        i = j + 1;
    }
    return a;
}

ScreenImage fit_image(const ScreenImage& img, int max_width, int max_height)
{
    if (img.width <= max_width && img.height <= max_height)
        return img;
    // The larger of the two shrink factors, as the fraction num / den.
    long long num = max_width, den = img.width;
    // Cross-multiplying compares the two ratios without rounding. For 640 by 480 into 320 by 200,
    // 200 * 640 = 128000 is below 320 * 480 = 153600, so the factor is 200 / 480 and the result
    // 266 by 200. Both limits must be positive, because num is a divisor in the sampling below.
    if (static_cast<long long>(max_height) * img.width < static_cast<long long>(max_width) * img.height) {
        num = max_height;
        den = img.height;
    }
    ScreenImage out;
    out.width = static_cast<int16_t>(std::max<long long>(1, img.width * num / den));
    out.height = static_cast<int16_t>(std::max<long long>(1, img.height * num / den));
    out.grey.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Takes the source row under the centre of the output row: at 200 / 480, row 0 reads
        // source row 480 / 400 = 1. The minimum matters when a side was raised to 1: for 1000 by 1
        // shrunk to 10 wide, the formula gives row 50 where only row 0 exists.
        const long long sy = std::min<long long>(img.height - 1, ((2LL * y + 1) * den) / (2 * num));
        for (int x = 0; x < out.width; ++x) {
            const long long sx = std::min<long long>(img.width - 1, ((2LL * x + 1) * den) / (2 * num));
            out.grey[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
                img.grey[static_cast<size_t>(sy) * static_cast<size_t>(img.width) + static_cast<size_t>(sx)];
        }
    }
    return out;
}

ScreenImage crop_image(const ScreenImage& img, int x, int y, int width, int height)
{
    // The corner is clamped first because the size limits depend on it: in a picture 100 wide, x =
    // 90 with width 30 leaves 10 columns. A negative x moves to 0 without shortening the width.
    x = std::clamp(x, 0, static_cast<int>(img.width));
    y = std::clamp(y, 0, static_cast<int>(img.height));
    width = std::clamp(width, 0, img.width - x);
    height = std::clamp(height, 0, img.height - y);
    ScreenImage out;
    out.width = static_cast<int16_t>(width);
    out.height = static_cast<int16_t>(height);
    out.grey.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        std::copy_n(img.grey.begin() + (static_cast<long>(y + r) * img.width + x), width,
                    out.grey.begin() + static_cast<long>(r) * width);
    return out;
}

namespace {

int append_output(char* data, int size, void* priv)
{
    // The priv pointer is the string given to sixel_output_new, so that string must live as long
    // as the output object.
    static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
    return 0;
}

// The sixel picture of `pixels` (depth bytes each) through a dither of
// `colours` registers that `prepare` sets up (false: no picture), without
// diffusion: flat colours, no dithering noise around the lines and text.
template <class Prepare>
std::string sixel_picture(unsigned char* pixels, int width, int height, int depth, int colours, Prepare&& prepare)
{
    std::string out;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, append_output, &out, nullptr)))
        return {};
    if (SIXEL_FAILED(sixel_dither_new(&dither, colours, nullptr))) {
        // The output object already exists here and has to be released on this path as well.
        sixel_output_unref(output);
        return {};
    }
    if (!prepare(dither)) {
        out.clear();
    } else {
        sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
        // A failed encode may already have appended some bytes; clearing them lets callers take an
        // empty string as failure.
        if (SIXEL_FAILED(sixel_encode(pixels, width, height, depth, dither, output)))
            out.clear();
    }
    sixel_dither_unref(dither);
    sixel_output_unref(output);
    return out;
}

std::string base64(std::string_view bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end read as 0, and their digits are then replaced by padding: "M" gives
        // "TQ==" and "Ma" gives "TWE=".
        const auto b = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        const unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// The kitty graphics escapes that carry `payload` in base64, 4096 digits
// to a chunk; the first chunk also carries `keys` (each followed by ',').
std::string kitty_frames(std::string_view payload, const std::string& keys)
{
    const std::string data = base64(payload);
    std::string out;
    constexpr size_t kChunk = 4096;
    for (size_t at = 0; at < data.size(); at += kChunk) {
        // With 10000 digits the chunks start at 0, 4096 and 8192, and only the third says m=0.
        // Exactly 4096 digits make a single chunk with no empty one after it. As 4096 is a
        // multiple of 4, no base64 group is split.
        const bool last = at + kChunk >= data.size();
        out += "\x1b_G";
        if (at == 0)
            out += keys;
        out += last ? "m=0;" : "m=1;";
        out.append(data, at, kChunk);
        out += "\x1b\\";
    }
    return out;
}

}  // namespace

std::string sixel_image(const ScreenImage& img)
{
    if (img.width <= 0 || img.height <= 0)
        return {};
    // Register 0 black, 1 white; each pixel names its register.
    std::vector<unsigned char> indices(img.grey.size());
    for (size_t i = 0; i < img.grey.size(); ++i)
        indices[i] = img.grey[i] >= 128 ? 1 : 0;
    unsigned char palette[6] = {0, 0, 0, 255, 255, 255};
    return sixel_picture(indices.data(), img.width, img.height, 1, 2, [&](sixel_dither_t* dither) {
        sixel_dither_set_palette(dither, palette);
        // Tells the encoder that each byte is a register number, not a grey level.
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        return true;
    });
}

std::string sixel_colour_image(int width, int height, const std::vector<uint8_t>& rgba)
{
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (width <= 0 || height <= 0 || rgba.size() < n * 4)
        return {};
    std::vector<unsigned char> rgb(n * 3);
    // Copies the three colour bytes and drops alpha, so a transparent pixel shows its stored
    // colour.
    for (size_t i = 0; i < n; ++i)
        std::copy_n(&rgba[i * 4], 3, &rgb[i * 3]);
    // 16 registers: all that a VT340 (and xterm as one) has by default.
    return sixel_picture(rgb.data(), width, height, 3, 16, [&](sixel_dither_t* dither) {
        return !SIXEL_FAILED(sixel_dither_initialize(dither, rgb.data(), width, height, SIXEL_PIXELFORMAT_RGB888,
                                                     SIXEL_LARGE_AUTO, SIXEL_REP_AUTO, SIXEL_QUALITY_AUTO));
    });
}

std::string kitty_colour_image(int width, int height, const std::vector<uint8_t>& rgba, int id)
{
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (width <= 0 || height <= 0 || rgba.size() < n)
        return {};
    // This is zlib's upper bound for the packed size, so the buffer can't be too small. The call
    // to compress replaces it with the real length, to which the string is then cut.
    uLongf packed_size = compressBound(static_cast<uLong>(n));
    std::string packed(packed_size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, rgba.data(), static_cast<uLong>(n)) != Z_OK)
        return {};
    packed.resize(packed_size);
    // Raw pixels carry no dimensions, so s and v must state them, and o=z announces the zlib
    // packing. With q=2 the terminal sends no replies, which would otherwise arrive among the
    // keys.
    return kitty_frames(packed, "a=T,f=32,o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                                    ",q=2,C=1,i=" + std::to_string(id) + ",");
}

std::string kitty_image(const ScreenImage& img, int id)
{
    std::string png;
    if (!encode_png(img, png).empty())
        return {};
    // A PNG holds its own size and compression, so the s, v and o keys are not needed here.
    return kitty_frames(png, "a=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",");
}
