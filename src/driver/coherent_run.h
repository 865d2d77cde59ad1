// The coherent model in a run: the crystal it computes (typed at the
// dialogue or read from a CIF file), its pattern, and the hand-over of the
// pattern's lines to the peak table, the screen and the report.
#pragma once

#include <cstdint>
#include <string>

#include "model/coherent_pattern.h"
#include "model/crystal.h"
#include "model/powder_pattern.h"
#include "platform/platform.h"
#include "state/run_state.h"

struct CoherentRun {
    // The model's settings: dispersion, displacements, --two-theta-max.
    CoherentSettings settings;
    // The crystal of a CIF file, as the file gives it; otherwise the crystal
    // is built from the dialogue's answers.
    bool from_file = false;
    Crystal file_crystal;
    // An output reads each line's families (--lines): they are kept however
    // many. For the peak browser's i key alone they are kept only for a
    // pattern of at most kBrowserFamilyReflections reflections.
    bool families_required = false;
};

// About 40 bytes of families per reflection computed: at most 2e6
// reflections (every member), some 40 MB, for the browser alone.
constexpr int64_t kBrowserFamilyReflections = 2'000'000;

// The settings the pattern is computed with: the run's, the families left
// out where only the browser would read them and the sphere holds more than
// kBrowserFamilyReflections reflections.
CoherentSettings pattern_settings(const Crystal& crystal, float lambda, const CoherentRun& run);

// The dialogue's cell and composition as a crystal: the cell in the roles
// the spacing formulas give its entries (model/crystal_cell.h); an electron
// count n is the neutral element of atomic number n, occupancy 1, no
// displacement.
Crystal crystal_from_dialogue(const RunState& s);

// The crystal the run computes: the file's, or the dialogue's.
Crystal crystal_of_run(const RunState& s, const CoherentRun& run);

// "computing 751,228 reflections … 43 %": the line of a long computation of
// the coherent model, the digits in groups of three.
std::string reflection_progress_text(int64_t done, int64_t total);

// Progress calls that show "computing N reflections ... P %" on the
// platform's progress line (and let Ctrl-C or a signal end the run).
EngineProgress progress_on(Platform& platform);

// Computes the pattern and fills the peak table from it
// (report/peak_table_pattern.h); shows each line with its primary intensity
// and writes the ordered lines to the report. Returns the pattern.
PowderPattern run_coherent_model(RunState& s, const CoherentRun& run);
