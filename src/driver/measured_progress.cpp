#include "driver/measured_progress.h"

#include <unistd.h>

#include <cstdio>

#include "driver/coherent_run.h"

namespace {

constexpr std::chrono::milliseconds kQuiet{500}, kInterval{100};

}  // namespace

ProgressLine::ProgressLine()
    : terminal_(isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()), next_(start_ + kQuiet)
{
}

bool ProgressLine::due() const { return terminal_ && std::chrono::steady_clock::now() >= next_; }

void ProgressLine::show(const std::string& text)
{
    if (!due())
        return;
    next_ = std::chrono::steady_clock::now() + kInterval;
    // Over the line before, and whatever of it a shorter text leaves.
    std::fprintf(stderr, "\rxrdtrace: %s\033[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

EngineProgress stoppable_progress(ProgressLine& line, const std::atomic<bool>& stop)
{
    return [&line, &stop](int64_t done, int64_t total) {
        if (stop.load(std::memory_order_relaxed))
            throw StoppedBySignal{};
        if (line.due())
            line.show(reflection_progress_text(done, total));
    };
}
