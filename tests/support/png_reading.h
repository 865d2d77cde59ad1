// Reading a PNG back through libpng, for tests of the pictures the program
// writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

// A PNG read back through libpng as 8-bit grey.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;
    bool white(int x, int y) const { return grey.at(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) == 255; }
    int white_count() const
    {
        int n = 0;
        for (uint8_t v : grey) {
            EXPECT_TRUE(v == 0 || v == 255) << int(v);
            n += v == 255;
        }
        return n;
    }
};

inline Picture read_png(const std::string& bytes)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "not a PNG: " << img.message;
        return p;
    }
    img.format = PNG_FORMAT_GRAY;
    p.width = static_cast<int>(img.width);
    p.height = static_cast<int>(img.height);
    p.grey.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, p.grey.data(), 0, nullptr))
        ADD_FAILURE() << "PNG cannot be read: " << img.message;
    return p;
}

