// The graphics trace display: plot frame, simulated trace, peak browser and
// closing screen.
#pragma once

#include "state/run_state.h"

void run_trace_display(RunState& s);
