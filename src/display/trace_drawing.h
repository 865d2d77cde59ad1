// The trace as one connected line across the plot.
#pragma once

#include "state/run_state.h"

// For columns 1 to 560 a line from the previous vertex to (i, P(i)); the
// previous vertex starts at the origin and then becomes (i, N(P(i))), the
// height taken to the nearest whole number (halves to even). So every
// segment starts at a whole-number height and ends at the exact one.
void draw_trace(RunState& s);
