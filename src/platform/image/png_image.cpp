#include "platform/image/png_image.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

namespace {

struct PngSink {
    std::string* bytes = nullptr;
    char message[200] = {};
};

void append_bytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes->append(reinterpret_cast<const char*>(data), n);
}

void flush_nothing(png_structp) {}

// libpng reports a failure by jumping back to the setjmp in encode_rows.
[[noreturn]] void on_error(png_structp png, png_const_charp msg)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", msg);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Only plain data lives in this frame, so the jump out of libpng skips no
// destructor.
bool encode_rows(PngSink& sink, png_bytep* rows, png_uint_32 width, png_uint_32 height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, append_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string encode_png(const ScreenImage& img, std::string& png_bytes)
{
    png_bytes.clear();
    if (img.width <= 0 || img.height <= 0 ||
        img.grey.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height))
        return "the picture is empty";
    std::vector<png_bytep> rows(static_cast<size_t>(img.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(img.grey.data() + y * static_cast<size_t>(img.width));
    PngSink sink;
    sink.bytes = &png_bytes;
    if (!encode_rows(sink, rows.data(), static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height))) {
        png_bytes.clear();
        return std::string("PNG encoding failed: ") + sink.message;
    }
    return {};
}

std::string write_screen_png(const Screen& s, const ConsoleFont* font8, const ConsoleFont* font16, ScreenPng& out)
{
    const ScreenImage img = render_screen_image(s, image_cell_height(s) == 8 ? font8 : font16);
    out.text_left_black = img.text_left_black;
    return encode_png(img, out.bytes);
}
