// The progress of a run against a measured pattern, which has no screen of
// its own while it computes: one line on standard error when that is a
// terminal, drawn over itself once the work has taken half a second and at
// most ten times a second, and cleared at the end so that what follows
// starts on a clean line. Ctrl-C and the ending signals are noted in a flag
// (platform/interrupt_watch.h) that the work looks at between its steps.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "model/coherent_engine.h"

class ProgressLine {
public:
    ProgressLine();  // the half second counts from here
    // Whether show() would draw now; cheap, so that the text is built only then.
    bool due() const;
    // Draws the text ("xrdtrace: " before it) when due.
    void show(const std::string& text);
    // Takes the line away, if one was drawn.
    void clear();

private:
    bool terminal_ = false, shown_ = false;
    std::chrono::steady_clock::time_point start_, next_;
};

// What the structure factors' progress throws once the flag is set: the
// engine stops its threads and hands it on.
struct StoppedBySignal {};

// The coherent model's progress for such a run: the --coherent run's
// "computing N reflections ... P %" on the line, and StoppedBySignal as
// soon as `stop` is set.
EngineProgress stoppable_progress(ProgressLine& line, const std::atomic<bool>& stop);
