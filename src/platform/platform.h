// The realised platform: one screen, one keyboard queue, a clock and a front
// end that connects them to the machine. The program logic reaches the
// terminal only through these operations.
#pragma once

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/screen/screen.h"

struct Platform {
    Screen screen;
    std::deque<Key> keys;
    FrontEnd* front = nullptr;
    bool input_ended = false;  // the front end has no more keys to give
    // Entries given beforehand (from the command line): each is taken by the
    // next line entry as if it had been typed, before any key.
    std::deque<std::string> preset_entries;
    // The progress line of a long computation: when it started, when the
    // next line is due, whether one stands on the screen.
    long long progress_start_ms = 0;
    long long next_progress_ms = 0;       // the next look at keys and signals
    long long next_progress_text_ms = 0;  // the next line drawn
    bool progress_shown = false;
};

// Input ended while a prompt waited for its entry.
struct InputEnded : std::runtime_error {
    explicit InputEnded(const std::string& prompt_text)
        : std::runtime_error("input ended at prompt \"" + prompt_text + "\""), prompt(prompt_text) {}
    std::string prompt;
};

constexpr size_t kMaxEntryLength = 255;

// Console text: printable characters onto the current text grid, recorded in
// the transcript.
void platform_write_text(Platform& p, std::string_view text);
void platform_line_end(Platform& p);

// Reads one entry line with editing, echoing it at the cursor like console
// text. Input that ends with a partial line still delivers it; input that
// ends before any key throws InputEnded naming prompt_text.
std::string platform_read_line(Platform& p, const std::string& prompt_text);

// The next key without waiting; empty when none is queued.
Key platform_read_key(Platform& p);

// Plays a tune written in the music macro language in the background; the
// program goes on at once. When keep_samples is set, returns the samples it
// plays (a recording is wanted), else an empty list; the samples are only
// rendered where they are heard or kept. Empty for a text that does not read
// as a tune.
std::vector<int16_t> platform_play_tune(Platform& p, std::string_view macro, bool keep_samples);
// The key read of a polling loop that has nothing else to do between reads:
// the next queued key, or, when none is queued, the screen is shown and the
// read blocks until a key arrives (it never spins). Empty only once input
// has ended.
Key platform_poll_key(Platform& p);

// Hands the screen as it stands to the front end for the transcript.
void platform_snapshot(Platform& p);

// Between the steps of a long computation: when due shows text as the
// progress line (at most 10 times a second, once the computation has taken
// half a second) and takes the keys and signals
// that have arrived, so that Ctrl-C or an ending signal ends the run as it
// does at a wait and Ctrl-Z suspends it; typed keys stay queued. An empty
// text takes the line away. Returns true: the computation goes on.
bool platform_progress(Platform& p, std::string_view text);
// Whether platform_progress would show anything now; cheap, so that the
// text need be built only when due.
bool platform_progress_due(const Platform& p);

// Waits until a key is queued or the given number of whole seconds passed
// (0: no time limit). The key stays queued. Returns at once when input has
// ended.
void platform_wait(Platform& p, int seconds);

