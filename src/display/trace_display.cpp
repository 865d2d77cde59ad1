#include "display/trace_display.h"

// The graphics plot, the peak browser and the closing screen are not built
// yet; until they are, a run with peaks ends once the report is complete.
void run_trace_display(RunState&) {}
