// A run against a measured pattern (--measured FILE): no dialogue. The
// measured file is read first; each --cif structure's pattern is computed by
// the coherent model in the run's radiation, and the whole-pattern fit
// refines them against the measurement. The summary goes to standard error;
// --fit-report, --fit-xy and --figure are written once the fit has ended.
#pragma once

#include "driver/options.h"

// Status 0 when the fit ran to its end, 2 when an option or an input file
// is refused (one line each, before anything is computed), 1 when an output
// could not be written or a signal stopped the run, in the computation of
// the structures or in the fit (no output is written then).
int run_measured_fit(const Options& options);
