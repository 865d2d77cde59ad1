#include "platform/platform.h"

#include "platform/clock.h"
#include "platform/audio/music_macro.h"
#include "platform/audio/square_wave.h"

#include <optional>
#include <utility>

void platform_write_text(Platform& p, std::string_view text)
{
    grid_put_text(p.screen.text, text);
    if (p.front)
        p.front->transcript(text);
}

void platform_line_end(Platform& p)
{
    grid_line_end(p.screen.text);
    if (p.front)
        p.front->transcript("\n");
}

// Queues whatever keys arrive within timeout_ms; false once input has ended.
static bool fetch(Platform& p, int timeout_ms)
{
    if (p.input_ended || !p.front)
        return false;
    if (!p.front->fetch_keys(p.keys, timeout_ms)) {
        p.input_ended = true;
        return false;
    }
    return true;
}

// Shows the entry as it stands: the screen as it was when the entry began,
// with the entry written over it like console text (scrolling included), and
// the caret at the editing position.
static void render_entry(Platform& p, const TextGrid& start, const std::string& line, size_t pos, bool caret)
{
    TextGrid& g = p.screen.text;
    g = start;
    p.screen.caret_row = 0;
    p.screen.caret_col = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (caret && i == pos) {
            p.screen.caret_row = g.row;
            p.screen.caret_col = g.col;
        }
        const char ch = line[i];
        grid_put_char(g, (ch == '\t') ? U' ' : static_cast<unsigned char>(ch));
    }
    if (caret && pos < line.size() && p.screen.caret_row == 0) {
        p.screen.caret_row = g.row;
        p.screen.caret_col = g.col;
    }
    // With the caret at the end, it stands at the grid cursor.
    if (!caret || pos == line.size()) {
        p.screen.caret_row = 0;
        p.screen.caret_col = 0;
    }
}

static bool is_character_key(const Key& k)
{
    if (k.size() != 1)
        return false;
    const unsigned char c = static_cast<unsigned char>(k[0]);
    return c == '\t' || (c >= 32 && c != 127);
}

// The finished entry written at the cursor like console text.
static void write_entry(TextGrid& g, const std::string& line)
{
    if (line.find('\t') == std::string::npos) {
        grid_put_text(g, line);
        return;
    }
    for (const char ch : line)
        grid_put_char(g, (ch == '\t') ? U' ' : static_cast<unsigned char>(ch));
}

std::string platform_read_line(Platform& p, const std::string& prompt_text)
{
    if (!p.preset_entries.empty()) {
        // Shown and recorded exactly as the same entry typed.
        std::string line = p.preset_entries.front().substr(0, kMaxEntryLength);
        p.preset_entries.pop_front();
        write_entry(p.screen.text, line);
        if (p.front)
            p.front->transcript(line);
        return line;
    }
    // Only a front end that shows the entry while it is typed needs the
    // screen as it was when the entry began, to redraw the entry over it.
    const bool live = p.front && p.front->interactive();
    std::optional<TextGrid> start;
    if (live)
        start = p.screen.text;
    std::string line;
    size_t pos = 0;
    bool overwrite = false;
    bool dirty = false;
    for (;;) {
        if (p.keys.empty()) {
            if (live) {
                if (dirty)
                    render_entry(p, *start, line, pos, true);
                dirty = false;
                p.front->present(p.screen);
            }
            if (!fetch(p, -1)) {
                if (line.empty())
                    throw InputEnded(prompt_text);
                break;  // a last line without its Enter still counts
            }
            continue;
        }
        const Key k = std::move(p.keys.front());
        p.keys.pop_front();
        dirty = true;
        // Character keys first: they are most of what is typed, and no
        // editing key is one.
        if (is_character_key(k)) {
            if (overwrite && pos < line.size())
                line[pos++] = k[0];
            else if (line.size() < kMaxEntryLength) {
                if (pos == line.size())
                    line.push_back(k[0]);
                else
                    line.insert(pos, 1, k[0]);
                ++pos;
            }
            continue;
        }
        if (k == keys::enter)
            break;
        if (k == keys::backspace) {
            if (pos > 0)
                line.erase(--pos, 1);
        } else if (k == keys::del) {
            if (pos < line.size())
                line.erase(pos, 1);
        } else if (k == keys::left) {
            if (pos > 0)
                --pos;
        } else if (k == keys::right) {
            if (pos < line.size())
                ++pos;
        } else if (k == keys::home) {
            pos = 0;
        } else if (k == keys::end) {
            pos = line.size();
        } else if (k == keys::insert) {
            overwrite = !overwrite;
        }
    }
    if (live)
        render_entry(p, *start, line, line.size(), false);
    else
        write_entry(p.screen.text, line);
    if (p.front)
        p.front->transcript(line);
    return line;
}

Key platform_read_key(Platform& p)
{
    if (p.keys.empty()) {
        if (p.front)
            p.front->present(p.screen);
        fetch(p, 0);
    }
    if (p.keys.empty())
        return {};
    Key k = p.keys.front();
    p.keys.pop_front();
    return k;
}

Key platform_poll_key(Platform& p)
{
    while (p.keys.empty()) {
        if (p.front)
            p.front->present(p.screen);
        if (!fetch(p, -1))
            return {};
    }
    Key k = p.keys.front();
    p.keys.pop_front();
    return k;
}

void platform_snapshot(Platform& p)
{
    if (p.front)
        p.front->snapshot(p.screen);
}

bool platform_progress_due(const Platform& p) { return platform_now_ms() >= p.next_progress_ms; }

bool platform_progress(Platform& p, std::string_view text)
{
    if (!p.front)
        return true;
    if (text.empty()) {
        if (p.progress_shown)
            p.front->progress(text);
        p.progress_shown = false;
        p.progress_start_ms = 0;
        p.next_progress_ms = 0;
        p.next_progress_text_ms = 0;
        return true;
    }
    const long long now = platform_now_ms();
    if (p.progress_start_ms == 0)
        p.progress_start_ms = now;
    if (now < p.next_progress_ms)
        return true;
    // Keys and signals are looked at 20 times a second, the line drawn at
    // most 10 times; a computation that ends within half a second shows none.
    p.next_progress_ms = now + 50;
    if (now - p.progress_start_ms >= 500 && now >= p.next_progress_text_ms) {
        p.front->progress(text);
        p.progress_shown = true;
        p.next_progress_text_ms = now + 100;
    }
    // Only a terminal holds the ending signals back while the program works.
    if (p.front->interactive())
        fetch(p, 0);
    return true;
}

void platform_wait(Platform& p, int seconds)
{
    const long long deadline = platform_now_ms() + 1000LL * seconds;
    while (p.keys.empty() && !p.input_ended) {
        int timeout = -1;
        if (seconds > 0) {
            const long long left = deadline - platform_now_ms();
            if (left <= 0)
                return;
            timeout = static_cast<int>(left);
        }
        if (p.front)
            p.front->present(p.screen);
        if (!fetch(p, timeout))
            return;
    }
}

std::vector<int16_t> platform_play_tune(Platform& p, std::string_view macro, bool keep_samples)
{
    const bool heard = p.front && p.front->has_sound();
    if (!heard && !keep_samples)
        return {};
    const MacroParse tune = parse_music_macro(macro);
    if (!tune.ok)
        return {};
    std::vector<int16_t> samples = render_square_wave(tune.tune.notes, kDefaultSampleRate);
    if (heard)
        p.front->play_sound(keep_samples ? samples : std::move(samples), kDefaultSampleRate);
    return keep_samples ? samples : std::vector<int16_t>{};
}
