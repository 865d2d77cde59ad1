// What a run against a measured pattern reads before anything is computed:
// the options checked, the measured file, the structures, the radiation,
// the fit's starting profile and the output files prepared.
#pragma once

#include <string>
#include <vector>

#include "driver/options.h"
#include "input/measured_pattern.h"
#include "model/crystal.h"
#include "model/fit_problem.h"
#include "model/instrument_profile.h"
#include "platform/files/output_file.h"

struct MeasuredStructure {
    std::string file, block, name;
    Crystal crystal;
};

struct MeasuredSetup {
    MeasuredPattern measured;
    std::vector<MeasuredStructure> structures;
    double wavelength_1 = 0, wavelength_2 = 0;  // angstroms
    InstrumentProfile profile;                  // the fit's start
    FitOptions fit;
    bool rank = false;
    bool thermal = true, dispersion = false;
    std::vector<std::string> notes;  // lines for standard error, without "xrdtrace: "
    OutputFile report, xy, figure;   // --fit-report, --fit-xy, --figure
    int16_t target_choice = 1;
};

// Reads and checks everything; an empty text, or the one line that says why
// the run cannot start (every prepared file given up then).
std::string prepare_measured_fit(const Options& options, MeasuredSetup& setup);

// The highest 2theta the structures' lines are computed to: lines a
// little beyond the last point still reach into it.
double fit_two_theta_max(const MeasuredPattern& measured);

// Gives up the output files that were not written.
void discard_measured_outputs(MeasuredSetup& setup);
