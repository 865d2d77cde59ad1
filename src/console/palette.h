// The colour numbers of the PC text palette, by name. A foreground from 16
// to 31 is the colour 16 below it, blinking; only a background modulo 8
// shows in a character cell.
#pragma once

#include <cstdint>

namespace colour {
constexpr int16_t black = 0;
constexpr int16_t blue = 1;
constexpr int16_t green = 2;
constexpr int16_t cyan = 3;
constexpr int16_t red = 4;
constexpr int16_t magenta = 5;
constexpr int16_t brown = 6;
constexpr int16_t white = 7;
constexpr int16_t grey = 8;
constexpr int16_t light_blue = 9;
constexpr int16_t light_green = 10;
constexpr int16_t light_cyan = 11;
constexpr int16_t light_red = 12;
constexpr int16_t light_magenta = 13;
constexpr int16_t yellow = 14;
constexpr int16_t bright_white = 15;

constexpr int16_t blinking = 16;  // added to a foreground

constexpr int16_t blinking_green = blinking + green;
constexpr int16_t blinking_cyan = blinking + cyan;
}  // namespace colour
