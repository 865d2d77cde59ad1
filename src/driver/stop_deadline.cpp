#include "driver/stop_deadline.h"

#include <unistd.h>

#include <utility>

#include "platform/files/output_file.h"

namespace {

// How often the watcher looks at the flag: the flag is set by a signal
// handler, which can wake nothing.
constexpr std::chrono::milliseconds kLook{5};

void write_all(const std::string& text)
{
    for (size_t off = 0; off < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + off, text.size() - off);
        if (n <= 0)
            return;
        off += static_cast<size_t>(n);
    }
}

}  // namespace

StopDeadline::StopDeadline(const std::atomic<bool>& stop, std::string message, std::chrono::milliseconds grace)
    : stop_(stop), message_(std::move(message)), grace_(grace), watcher_([this] { watch(); })
{
}

void StopDeadline::finish()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    finished_signal_.notify_all();
}

StopDeadline::~StopDeadline()
{
    finish();
    if (watcher_.joinable())
        watcher_.join();
}

void StopDeadline::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished_ && !stop_.load())
        finished_signal_.wait_for(lock, kLook);
    if (finished_)
        return;
    if (finished_signal_.wait_for(lock, grace_, [this] { return finished_; }))
        return;
    // The lock stays held: the work, should it end now, waits in finish()
    // and says nothing of its own. write(2) rather than stdio, whose lock
    // the work may hold.
    remove_pending_temporaries();
    write_all((isatty(STDERR_FILENO) ? "\r\033[K" : "") + message_);
    ::_exit(1);
}
