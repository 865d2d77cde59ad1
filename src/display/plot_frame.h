// The plot frame: the graphics mode, the viewport and world window the trace
// is drawn in, the header texts, the cell, the angle labels, the axis with
// its ticks and the dot grid.
#pragma once

#include "state/run_state.h"

// World window of the plot: x is the trace column, 0 to 560 for 0 to 180
// degrees; y the trace height, -3 to 180, growing upward.
constexpr double kPlotWorldLeft = 0, kPlotWorldBottom = -3, kPlotWorldRight = 560, kPlotWorldTop = 180;

// Switches to the 640 x 200 mode (then, with the high-resolution display
// chosen, to the 640 x 480 mode) and draws the frame. The viewport and world
// window stay set for the trace and the peak browser.
void draw_plot_frame(RunState& s);
