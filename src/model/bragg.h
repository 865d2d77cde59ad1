// Bragg angles of the current reflection and the test whether a wavelength
// diffracts at its spacing.
#pragma once

#include "state/run_state.h"

// theta = arcsin(wavelength / 2d), formed as arctan(sqrt(Q)) with
// Q = wavelength^2 / (4 d^2 - wavelength^2). Where Q is negative (the
// wavelength exceeds 2d) or its divisor is 0 (grazing, wavelength = 2d), the
// planes do not diffract and theta keeps its value.
void bragg_angle(const RunState& s, float wavelength, float& theta);

// Whether a reflection of spacing d diffracts the wavelength: d is a positive
// finite number and wavelength / 2d, compared as computed, is at most 1 but
// not exactly 1.
bool diffracts(float wavelength, float d);

// theta2 of an accepted reflection. Where the secondary wavelength does not
// diffract at this spacing (it exceeds or equals 2d) the secondary angle is
// the primary one.
void secondary_bragg_angle(RunState& s);
