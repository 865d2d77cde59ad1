#include "platform/scripted_front_end.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/screen/cell_view.h"

ScriptedFrontEnd::ScriptedFrontEnd(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

ScriptedFrontEnd::ScriptedFrontEnd(std::string input) : pending_(std::move(input)) {}

ScriptedFrontEnd::~ScriptedFrontEnd() { flush(); }

void ScriptedFrontEnd::take_bytes(std::deque<Key>& queue, const char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const char b = bytes[i];
        if (b == '\n' && after_cr_) {
            after_cr_ = false;
            continue;
        }
        after_cr_ = (b == '\r');
        if (b == '\r' || b == '\n')
            queue.push_back(keys::enter);
        else if (b == '\b' || b == '\x7f')
            queue.push_back(keys::backspace);
        else
            queue.push_back(Key(1, b));
    }
}

bool ScriptedFrontEnd::fetch_keys(std::deque<Key>& queue, int timeout_ms)
{
    if (!pending_.empty()) {
        take_bytes(queue, pending_.data(), pending_.size());
        pending_.clear();
        return true;
    }
    if (ended_ || in_fd_ < 0) {
        ended_ = true;
        return false;
    }
    // Whoever drives us through a pipe should see the prompt before we block.
    flush();
    pollfd pfd{in_fd_, POLLIN, 0};
    int r;
    do {
        r = poll(&pfd, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return true;  // the time ran out; input may still come
    char buf[4096];
    ssize_t n;
    do {
        n = read(in_fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    take_bytes(queue, buf, static_cast<size_t>(n));
    return true;
}

void ScriptedFrontEnd::transcript(std::string_view text)
{
    if (!text.empty())
        line_open_ = text.back() != '\n';
    transcript_text.append(text);
    if (out_fd_ >= 0 && transcript_text.size() >= 8192)
        flush();
}

void ScriptedFrontEnd::snapshot(const Screen& screen)
{
    if (line_open_)
        transcript("\n");
    transcript(screen_text(screen));
}

void ScriptedFrontEnd::flush()
{
    if (out_fd_ < 0)
        return;
    size_t off = 0;
    while (off < transcript_text.size()) {
        ssize_t n = write(out_fd_, transcript_text.data() + off, transcript_text.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Standard output is gone or full: the transcript is lost, the
            // run goes on, and its status says so in the end.
            if (write_error_ == 0)
                write_error_ = n < 0 ? errno : EIO;
            break;
        }
        off += static_cast<size_t>(n);
    }
    transcript_text.clear();
}

// "\r" and the text over the line before, blanks over what is left of it.
void ScriptedFrontEnd::progress(std::string_view text)
{
    if (out_fd_ < 0 || !isatty(STDERR_FILENO))
        return;
    std::string line = "\r";
    line += text;
    if (text.size() < progress_shown_)
        line.append(progress_shown_ - text.size(), ' ');
    line += '\r';
    if (!text.empty())
        line += text;
    progress_shown_ = text.size();
    (void)!write(STDERR_FILENO, line.data(), line.size());
}
