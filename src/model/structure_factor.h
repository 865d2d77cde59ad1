// Atomic scattering factors from an empirical fit in the electron count and
// sin(theta)/lambda, and the structure-factor sum F^2 of the current
// reflection over every entered atom.
#pragma once

#include <cstdint>

#include "state/run_state.h"

// The two polynomial parts of the fit at s = sin(theta)/lambda; an element of
// electron count Z scatters with f = Z * p2 + p1.
struct ScatteringFit {
    float p1 = 0;
    float p2 = 0;
};
ScatteringFit scattering_fit(float s);

// f of element e for the current primary Bragg angle and wavelength, into
// s.scattering[e].
void scattering_factor(RunState& s, int16_t e);

// F^2 of the current reflection into s.current.f_squared: each element's
// squared modulus, cut down to a multiple of 1/1000, summed over the
// elements.
void structure_factor_squared(RunState& s);
