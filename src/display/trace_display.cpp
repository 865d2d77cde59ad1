#include "display/trace_display.h"

#include "display/closing_screen.h"

// The graphics plot and the peak browser are not built yet; until they are,
// a run with peaks goes from the report to the closing screen.
void run_trace_display(RunState& s) { show_closing_screen(s); }
