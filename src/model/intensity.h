// Multiplicity, Lorentz-polarisation factor and the two intensities of an
// accepted reflection, and the run's largest primary intensity.
#pragma once

#include <cstdint>

#include "state/run_state.h"

// Multiplicity of peak n from the crystal system and the current class code.
void multiplicity(RunState& s, int16_t n);

// LP = (cos^2 2theta + 1) / (sin theta sin 2theta) of peak n, from the
// primary Bragg angle.
void lorentz_polarisation(RunState& s, int16_t n);
// LP = (cos^2(2 theta1) + 1) / (sin theta1 * sin(2 theta1)), in double, stored
// as a single.
float lorentz_polarisation_factor(float theta_1);

// I1 = (LP * multiplicity) * F^2 and I2 = 0.6 * I1 of peak n; I1 becomes the
// maximum intensity when it exceeds it. Returns false, leaving the maximum
// alone, when I1 is not a finite number: a cell so large or a wavelength so
// short that 2theta is 0 and LP infinite, or F^2 overflowing. Such a
// reflection cannot be a peak.
bool peak_intensities(RunState& s, int16_t n);
// The same for a peak given as such, from its LP and multiplicity and the
// current F^2.
bool peak_intensities(RunState& s, Peak& p);
