// The first five lines of the report: target wavelength, cell, crystal
// system, atoms per unit cell and the column header of the peak lines.
#pragma once

#include "state/run_state.h"

// "target" and the primary wavelength.
void write_report_target(RunState& s);
// a, b, c with their labels, then alpha, beta and gamma, after defaults.
void write_report_cell(RunState& s);
// The crystal-system name.
void write_report_system(RunState& s);
// "atom per unit cell" with its count, then the column header.
void write_report_composition(RunState& s);
