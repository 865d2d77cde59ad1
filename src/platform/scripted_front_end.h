// The scripted front end: every byte of the input is one key press (CR, LF
// or a CR LF pair is Enter), and the console text goes out as a plain
// transcript. Used when standard input or output is not a terminal, and by
// the tests with their input held in a string.
#pragma once

#include <string>

#include "platform/front_end.h"

struct ScriptedFrontEnd : FrontEnd {
    // Keys from in_fd, transcript to out_fd (-1: keep it in transcript_text).
    ScriptedFrontEnd(int in_fd, int out_fd);
    // Keys from a string, transcript kept in transcript_text.
    explicit ScriptedFrontEnd(std::string input);
    ~ScriptedFrontEnd() override;

    bool fetch_keys(std::deque<Key>& queue, int timeout_ms) override;
    void present(const Screen&) override {}
    void transcript(std::string_view text) override;
    bool interactive() const override { return false; }
    // The screen by the cell rule, starting on a line of its own.
    void snapshot(const Screen& screen) override;
    // On standard error, and only when that is a terminal: standard output
    // carries the transcript alone.
    void progress(std::string_view text) override;
    void flush();
    // The error of the first write to out_fd that failed, 0 if none: the
    // transcript is then lost, and the run must not pass for a success.
    int write_error() const { return write_error_; }

    std::string transcript_text;

private:
    void take_bytes(std::deque<Key>& queue, const char* bytes, size_t n);
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::string pending_;  // input given as a string, not yet queued
    bool ended_ = false;
    bool after_cr_ = false;  // a CR was the last byte: a LF right after it is part of the same Enter
    bool line_open_ = false;  // the transcript's current line holds text
    int write_error_ = 0;
    size_t progress_shown_ = 0;  // width of the progress line on standard error
};
