// The noise of the trace background.
#pragma once

#include "state/run_state.h"

// Advances the generator, state = (state * 16598013 + 12820163) mod 2^24,
// and returns state / 2^24, a value in [0, 1). Every 24-bit state is exact
// in single precision, so the value is too.
float next_noise(NoiseGenerator& g);
