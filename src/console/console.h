// Printing items onto the console or into the report, prompted entry, and
// the few screen operations the dialogues use. Every line the program shows
// or writes passes through print_item; every value typed through
// prompt_values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/entry_parse.h"
#include "platform/files/text_file.h"

struct Platform;

// Where printed items go: the console of the platform, and the report file
// (output channel 7), each with its own current column.
struct Console {
    Platform* platform = nullptr;
    TextFile report;
};

enum class Dest { Console, Report };

// How a printed item is followed: directly by the next one, by blanks up to
// the next 14-column print zone, or by a line end.
enum class Ending { Join, NextZone, EndOfLine };

// A printed item: a text, a real or a 16-bit integer. Numbers print as their
// number text followed by one blank.
struct Item {
    enum class Kind { Text, Real, Integer } kind;
    std::string text;
    float real = 0;
    int16_t integer = 0;

    Item(const char* t) : kind(Kind::Text), text(t) {}
    Item(std::string_view t) : kind(Kind::Text), text(t) {}
    Item(const std::string& t) : kind(Kind::Text), text(t) {}
    Item(float v) : kind(Kind::Real), real(v) {}
    Item(int16_t v) : kind(Kind::Integer), integer(v) {}
    Item(int) = delete;     // say which: a real or a 16-bit integer
    Item(double) = delete;
};

void print_item(Console& s, Dest dest, const Item& item, Ending ending);
// Console shorthand.
void print_item(Console& s, const Item& item, Ending ending);

// Writes the prompt, reads one entry line and returns one value per kind;
// asks again ("Overflow", "Redo from start") until a line parses.
std::vector<Value> prompt_values(Console& s, const std::string& prompt, const std::vector<ValueKind>& kinds);
int16_t prompt_whole(Console& s, const std::string& prompt);
float prompt_real(Console& s, const std::string& prompt);

void set_text_screen(Console& s);
void clear_screen(Console& s);
void set_cursor(Console& s, int16_t row, int16_t col);
void set_colours(Console& s, int16_t fg, int16_t bg);
// Waits the whole seconds or until a key is pressed (0: for a key only); the
// key stays queued for the next entry or key read.
void timed_wait(Console& s, int16_t seconds);

// Ends the program with the given status: unwinds to the driver's entry,
// which closes the report and leaves.
struct ProgramEnd {
    int status = 0;
};
