// A bound on how long a run takes to end once Ctrl-C or an ending signal
// has set its flag (platform/interrupt_watch.h). The work looks at the flag
// between its steps and normally comes to its own end soon; but a step of
// the structure factors' engine (a Fourier transform, a sort of millions of
// reflections) or one evaluation of a large fit runs for up to a second
// without looking. Past the grace the watcher ends the process itself: the
// prepared output files (only temporaries so far: nothing is committed
// while a deadline stands) are removed, a progress line on a terminal is
// cleared, one line says why, and the status is 1, as the work's own ending
// gives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class StopDeadline {
public:
    StopDeadline(const std::atomic<bool>& stop, std::string message,
                 std::chrono::milliseconds grace = std::chrono::milliseconds(25));
    // The work has ended (by itself, or by the flag and its own handling):
    // the watcher ends without doing anything. Called by the destructor too.
    void finish();
    ~StopDeadline();
    StopDeadline(const StopDeadline&) = delete;
    StopDeadline& operator=(const StopDeadline&) = delete;

private:
    void watch();

    const std::atomic<bool>& stop_;
    const std::string message_;
    const std::chrono::milliseconds grace_;
    std::mutex mutex_;
    std::condition_variable finished_signal_;
    bool finished_ = false;
    std::thread watcher_;
};
