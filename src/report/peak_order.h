// Putting the peaks into order of their primary angle, appending each one's
// intensity relative to the strongest peak and writing the ordered lines to
// the report.
#pragma once

#include "state/run_state.h"

void order_peaks(RunState& s);

// Appends the relative intensity (per cent of the maximum, cut down) to the
// peak's line and writes the line to the report.
void report_peak_line(RunState& s, Peak& p);

// The same for every peak of a table that is already in angle order (the
// coherent model's lines).
void report_lines_in_order(RunState& s);
