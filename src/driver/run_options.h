// What the command line asks of a run, set up before it starts: the model,
// the answers given beforehand (--target, --wavelengths, --cif) and the
// output files, each checked so that a run that cannot be done is refused
// before the first prompt.
#pragma once

#include <string>

#include "driver/coherent_run.h"
#include "driver/options.h"
#include "state/run_state.h"

// Returns an empty text, or the one line that says why the run cannot start
// (the caller ends with status 2). The notes on a CIF file's setting go to
// standard error at once.
std::string apply_options(RunState& s, const Options& options);
// The same, also setting up the coherent model's crystal and settings.
std::string apply_options(RunState& s, const Options& options, CoherentRun& coherent);
