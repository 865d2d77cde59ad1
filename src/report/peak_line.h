// The line of text of one peak: both diffraction angles 2theta cut to two
// decimals, then the Miller indices, in fixed columns (34 characters).
#pragma once

#include <cstdint>
#include <string>

#include "state/run_state.h"

// theta_1, theta_2: Bragg angles in radians; pi: the run's single-precision pi.
// Angles and whole indices of ordinary size are written directly, other
// values through number_text; the bytes are the same either way.
std::string peak_line_text(float theta_1, float theta_2, float pi, float h, float k, float l);
// 2theta in hundredths of a degree, cut down: floor(100 theta 360 / pi).
double cut_hundredths(float theta, float pi);
// The same line, every number through number_text.
std::string peak_line_text_by_number_text(float theta_1, float theta_2, float pi, float h, float k, float l);

// Stores the line of the current reflection as the line text of peak n.
void build_peak_line(RunState& s, int16_t n);
