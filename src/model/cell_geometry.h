// Interplanar spacing of the current reflection in the entered cell, by one
// closed formula per crystal system, and the cell volume the triclinic
// formula needs.
#pragma once

#include "state/run_state.h"

// The triclinic cell volume from a, b, c and the three angles, into
// s.cell_volume. It is formed for any system; only the triclinic spacing
// reads it. An angle triple that describes no cell leaves it NaN.
void cell_volume(RunState& s);

// The spacing d of s.current's h, k, l, into s.current.d; a triclinic cell
// also refreshes s.triclinic. The monoclinic angle is gamma, the cell's one
// free angle, between a and c, which the h*l cross term belongs to.
void d_spacing(RunState& s);
