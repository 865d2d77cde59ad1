// The whole-pattern fit's inputs and results as plain values: a measured
// pattern, the phases with their lines and cells, what to refine, and the
// refined values with their estimated standard deviations.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "model/crystal_cell.h"
#include "model/instrument_profile.h"
#include "model/powder_pattern.h"
#include "model/surface_roughness.h"

// One phase of the fit: its lines (intensity_1 = |F|^2 mult LP at the
// starting cell), that cell, and its cell contents' formula mass Z*M
// (g/mol) for the weight fraction.
struct FitPhase {
    std::string file, block;  // where it was read from, for the report
    PowderPattern pattern;
    CrystalCell cell;
    double formula_mass = 0;  // Z*M of one cell; 0: no weight fraction
};

struct FitProgress {
    int iteration = 0;
    double chi2 = 0;
    int stage = 0;  // 1: scales, background, zero and cells; 2: and widths; 3: everything
};

struct FitOptions {
    int background_terms = 6;       // Chebyshev terms
    bool refine_asymmetry = true;   // axial divergence, S/L = H/L
    bool refine_size_strain = false;  // X and Y then stay the starting profile's
    bool refine_ka2_ratio = false;
    bool refine_overall_b = false;  // one overall B per phase
    bool refine_roughness = false;  // surface roughness p and q, on every phase
    bool search_start = true;       // coarse search of cell factor and zero first
    int max_iterations = 200;
    double chi2_tolerance = 1e-6;   // relative change of chi^2 that stops the fit
    std::function<void(const FitProgress&)> progress;  // after each iteration
    const std::atomic<bool>* cancel = nullptr;          // checked between evaluations
};

// What draws a phase's lines on a grid: sample_pattern, or a stand-in.
using PatternSampler = std::vector<double> (*)(const PowderPattern&, const InstrumentProfile&,
                                               const std::vector<double>&);

struct FitPhaseResult {
    std::string file, block;
    double scale = 0, scale_esd = 0;
    double weight_fraction = 0;  // 0 when a phase has no formula mass
    CrystalCell cell, cell_esd;
    double overall_b = 0, overall_b_esd = 0;  // square angstroms
};

// One phase fitted alone, for a ranking of candidate phases.
struct FitRankEntry {
    std::string file, block;
    double rwp = 0, gof = 0;
    CrystalCell cell;
};

// Two refined parameters, named as the summary names them, and the
// correlation coefficient of their estimates.
struct FitCorrelation {
    std::string first, second;
    double r = 0;
};

struct FitResult {
    // Agreement over the points with esd > 0, as fractions.
    double rwp = 0, rp = 0, rexp = 0, gof = 0, chi2 = 0;
    int points = 0, parameters = 0, iterations = 0;
    bool converged = false;   // chi^2 changed by less than the tolerance
    bool cancelled = false;
    std::string stop_reason;  // why the solver stopped, in words
    // The refined profile (zero shift and displacement in it) and the esds of
    // its refined fields (0 for those kept); profile_esd.size_nm holds the
    // esd of 1/size (1/nm), the quantity refined.
    InstrumentProfile profile, profile_esd;
    std::vector<double> background, background_esd;  // Chebyshev coefficients
    std::vector<FitPhaseResult> phases;
    bool roughness_refined = false;
    SurfaceRoughness roughness, roughness_esd;
    // The pairs of parameters correlated by more than 0.9 either way,
    // strongest first (whatever the esds' scale: chi^2 near 0 makes every
    // esd small, not the estimates independent).
    std::vector<FitCorrelation> correlations;
    // The fitted curves at every measured point (esd <= 0 included).
    std::vector<double> two_theta, observed, calculated, background_curve;
};
