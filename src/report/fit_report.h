// The whole-pattern fit's result written out: the JSON report, the fitted
// curves as columns of text, and a short summary for standard error.
#pragma once

#include <string>
#include <vector>

#include "model/fit_problem.h"

// The report as one JSON object: "Rwp", "Rp", "Rexp", "GoF" (fractions),
// "points", "parameters", "iterations", "converged", "zero_shift_deg",
// "displacement_mm", "profile" {"U","V","W","X","Y"} (degrees^2 and
// degrees), "phases" [{"file","block","scale","weight_fraction",
// "cell" {"a","b","c","alpha","beta","gamma"}, "cell_esd" {...}}], and,
// when `ranking` is not empty, "ranking" [{"file","block","Rwp","GoF"}]
// ordered by Rwp, best first. A number that is not finite is written null.
std::string fit_report_json(const FitResult& result, const std::vector<FitRankEntry>& ranking = {});

// One line a point: 2 theta, observed, calculated, observed - calculated,
// background; after a header line that names the columns.
std::string fit_xy_text(const FitResult& result);

// A few lines: the agreement, how the solver stopped, the profile, the
// strongest correlations (eight at most, then how many more), and each
// phase's scale, weight fraction and cell with esds.
std::string fit_summary_text(const FitResult& result);
