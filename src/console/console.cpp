#include "console/console.h"

#include "console/number_text.h"
#include "platform/screen/graphics.h"
#include "platform/platform.h"

namespace {

constexpr int kZoneWidth = 14;
constexpr int kLastZoneStart = 71;  // on the console a zone from here on starts a new row instead

std::string item_text(const Item& item)
{
    switch (item.kind) {
    case Item::Kind::Real:
        return number_text(item.real) + " ";
    case Item::Kind::Integer:
        return integer_text(item.integer) + " ";
    case Item::Kind::Text:
        break;
    }
    return item.text;
}

// The console cursor column as the print rules see it: past column 80 while
// a wrap is pending.
int console_column(const TextGrid& g) { return g.pending_wrap ? g.cols + 1 : g.col; }

int next_zone_start(int column) { return ((column - 1) / kZoneWidth + 1) * kZoneWidth + 1; }

void print_to_console(Platform& p, const std::string& text, Ending ending)
{
    TextGrid& g = p.screen.text;
    const int room = g.cols - console_column(g) + 1;
    if (static_cast<int>(text.size()) > room && console_column(g) != 1)
        platform_line_end(p);
    platform_write_text(p, text);
    switch (ending) {
    case Ending::Join:
        break;
    case Ending::NextZone: {
        const int col = console_column(p.screen.text);
        if (col >= kLastZoneStart - kZoneWidth)
            platform_line_end(p);
        else
            platform_write_text(p, std::string(static_cast<size_t>(next_zone_start(col) - col), ' '));
        break;
    }
    case Ending::EndOfLine:
        platform_line_end(p);
        break;
    }
}

void print_to_report(TextFile& r, const std::string& text, Ending ending)
{
    text_file_write(r, text);
    switch (ending) {
    case Ending::Join:
        break;
    case Ending::NextZone: {
        const int col = text_file_column(r);
        text_file_write(r, std::string(static_cast<size_t>(next_zone_start(col) - col), ' '));
        break;
    }
    case Ending::EndOfLine:
        text_file_end_line(r, "\r\n");
        break;
    }
}

}  // namespace

void print_item(Console& s, Dest dest, const Item& item, Ending ending)
{
    const std::string text = item_text(item);
    if (dest == Dest::Report)
        print_to_report(s.report, text, ending);
    else
        print_to_console(*s.platform, text, ending);
}

void print_item(Console& s, const Item& item, Ending ending) { print_item(s, Dest::Console, item, ending); }

std::vector<Value> prompt_values(Console& s, const std::string& prompt, const std::vector<ValueKind>& kinds)
{
    Platform& p = *s.platform;
    for (;;) {
        platform_write_text(p, prompt);
        // The report holds every line so far while the program waits.
        text_file_flush(s.report);
        const std::string line = platform_read_line(p, prompt);
        platform_line_end(p);
        EntryResult r = parse_entry(line, kinds);
        if (r.status == EntryStatus::Ok)
            return r.values;
        platform_line_end(p);
        if (r.status == EntryStatus::Overflow) {
            platform_write_text(p, "Overflow");
            platform_line_end(p);
        }
        platform_write_text(p, "Redo from start");
        platform_line_end(p);
    }
}

int16_t prompt_whole(Console& s, const std::string& prompt)
{
    return prompt_values(s, prompt, {ValueKind::Whole})[0].whole;
}

float prompt_real(Console& s, const std::string& prompt) { return prompt_values(s, prompt, {ValueKind::Real})[0].real; }

void set_text_screen(Console& s)
{
    Screen& sc = s.platform->screen;
    if (sc.mode != ScreenMode::Text) {
        // Leaving a graphics mode discards the plot: the text screen starts
        // empty, in the colours last set.
        const uint8_t fg = sc.text.fg, bg = sc.text.bg;
        set_screen_mode(sc, ScreenMode::Text);
        sc.text.fg = fg;
        sc.text.bg = bg;
    }
}

void clear_screen(Console& s) { grid_clear(s.platform->screen.text); }

void set_cursor(Console& s, int16_t row, int16_t col) { grid_set_cursor(s.platform->screen.text, row, col); }

void set_colours(Console& s, int16_t fg, int16_t bg) { grid_set_colours(s.platform->screen.text, fg, bg); }

void timed_wait(Console& s, int16_t seconds)
{
    text_file_flush(s.report);
    platform_wait(*s.platform, seconds);
}
