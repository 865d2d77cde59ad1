// The unit cell: three angles and up to three lengths, with defaults, and the
// crystal system decided from the finished cell.
#pragma once

#include "state/run_state.h"

// Asks the angles and lengths below the target menu. An angle of 0 becomes
// 90, a b or c of 0 becomes a; a length a of 0 ends the program
// (throws ProgramEnd).
void enter_lattice_parameters(RunState& s);

// Six equality tests on the finished cell, made in order; the last that
// holds names the crystal system.
void classify_crystal_system(RunState& s);
// The same tests on any cell: the name of its crystal system.
const char* crystal_system_of(const LatticeParameters& cell);
