// The graphics trace display that follows the report: plot frame, simulated
// trace, peak browser, then the closing screen.
#pragma once

#include "state/run_state.h"

// Runs once, after the peaks are ordered, when the strongest peak has an
// intensity. Commits the --xy file once the trace is drawn.
void run_trace_display(RunState& s);
