// Putting the peaks into order of their primary angle, appending each one's
// intensity relative to the strongest peak and writing the ordered lines to
// the report.
#pragma once

#include "state/run_state.h"

void order_peaks(RunState& s);
