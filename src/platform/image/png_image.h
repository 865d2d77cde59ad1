// The screen saved as a PNG picture (see screen_image.h for what it shows),
// built in memory; the caller puts the bytes into the file.
#pragma once

#include <string>

#include "platform/image/console_font.h"
#include "platform/screen/screen.h"
#include "platform/image/screen_image.h"

// Encodes a picture as an 8-bit greyscale PNG. Returns an empty text on
// success, else the cause.
std::string encode_png(const ScreenImage& img, std::string& png_bytes);

struct ScreenPng {
    std::string bytes;             // the PNG file
    bool text_left_black = false;  // cells with characters had no font to draw them
};

// Draws the screen with the font of its cell size (font8 for the 640 x 200
// mode, font16 otherwise; either may be nullptr) and encodes it. Returns an
// empty text on success, else the cause.
std::string write_screen_png(const Screen& s, const ConsoleFont* font8, const ConsoleFont* font16, ScreenPng& out);
