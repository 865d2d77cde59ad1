// The coherent model in a run: the crystal it computes (typed at the
// dialogue or read from a CIF file) and the hand-over of its powder lines to
// the peak table, the screen and the report.
#pragma once

#include "model/coherent_pattern.h"
#include "model/crystal.h"
#include "state/run_state.h"

struct CoherentRun {
    CoherentSettings settings;
    // The crystal of a CIF file, as the file gives it; otherwise the crystal
    // is built from the dialogue's answers.
    bool from_file = false;
    Crystal file_crystal;
};

// The dialogue's cell and composition as a crystal: an electron count n is
// the neutral element of atomic number n, occupancy 1, no displacement. The
// entered angles keep the roles the spacing formulas give them, as a CIF
// file's cell is entered: for a monoclinic cell the third is the angle
// between a and c; otherwise alpha <b,c>, beta <a,c>, gamma <a,b> (so
// gamma 120 is the hexagonal angle between a and b).
Crystal crystal_from_dialogue(const RunState& s);

// Computes the lines, fills entries 1 to N of the peak table in angle order
// (angles, line text, multiplicity, LP, intensities, origin), the peak count,
// the maximum intensity and the sentinel; shows each line with its primary
// intensity and writes the ordered lines to the report.
void run_coherent_model(RunState& s, const CoherentRun& run);
