// The whole-pattern fit: weighted least squares (w = 1/esd^2 over every
// point with esd > 0) of one or more phases' lines, drawn by the instrument
// profile, plus a Chebyshev background, against a measured pattern, solved
// by Levenberg-Marquardt (Ceres Solver).
#pragma once

#include <vector>

#include "model/fit_problem.h"
#include "model/instrument_profile.h"

// Starts by itself (background, then the cell factors and zero by a coarse
// search, then scales and background by linear least squares), then
// refines in three stages: scales, background, zero and cells; then also
// U V W X Y and the asymmetry; then everything asked. Stops when chi^2
// changes by less than options.chi2_tolerance (relative) or after
// options.max_iterations in all, or when *options.cancel turns true. A
// parameter on a bound that chi^2 would cross is held there for a solve,
// and let go again when it would not (up to three solves a stage). Esds
// from the covariance (J^T W J)^-1 scaled by chi^2/(N-P), and the pairs
// correlated by more than 0.9 from it. `sampler` draws
// the lines (the instrument profile's sample_pattern unless a test gives
// another).
FitResult fit_whole_pattern(const std::vector<double>& two_theta, const std::vector<double>& counts,
                            const std::vector<double>& esd, const std::vector<FitPhase>& phases,
                            const InstrumentProfile& start, const FitOptions& options = {},
                            PatternSampler sampler = sample_pattern);

// Each phase fitted alone, ordered by Rwp (best first).
std::vector<FitRankEntry> rank_phases(const std::vector<double>& two_theta, const std::vector<double>& counts,
                                      const std::vector<double>& esd, const std::vector<FitPhase>& phases,
                                      const InstrumentProfile& start, const FitOptions& options = {},
                                      PatternSampler sampler = sample_pattern);
