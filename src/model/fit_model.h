// The whole-pattern fit's model without its solver: the refined quantities
// as a list of parameters, the state they describe, and the calculated
// pattern of that state on the measured points.
#pragma once

#include <string>
#include <vector>

#include "model/fit_background.h"
#include "model/fit_cell.h"
#include "model/fit_problem.h"
#include "model/surface_roughness.h"

enum class FitKind {
    scale, background, zero_shift, displacement, u, v, w, x, y, asymmetry,
    inverse_size, strain, ka2_ratio, cell, overall_b, roughness_p, roughness_q
};

struct FitParameter {
    FitKind kind = FitKind::scale;
    int phase = -1;        // the phase of a scale, cell quantity or B
    int index = 0;         // background term, or the CellDegree
    double value = 0;
    double lower = -1e300, upper = 1e300;
    double step = 1e-6;    // forward-difference step
    int stage = 1;         // the first stage that refines it: 1 positions, 2 widths and asymmetry, 3 the rest
    bool linear() const { return kind == FitKind::scale || kind == FitKind::background; }
    bool global() const { return phase < 0 && !linear(); }
};

struct PhaseState {
    CrystalCell cell;
    double scale = 1, overall_b = 0;
};

struct FitState {
    InstrumentProfile profile;  // its flat background is kept 0
    std::vector<double> background;
    std::vector<PhaseState> phases;
    SurfaceRoughness roughness;  // on every phase's intensities
};

// The measured points the fit uses (esd > 0) and what stays fixed.
struct FitModel {
    std::vector<double> two_theta, observed, esd;
    ChebyshevRange range;
    std::vector<FitPhase> phases;
    InstrumentProfile start_profile;
    PatternSampler sampler = nullptr;
    std::vector<FitParameter> parameters;
    std::vector<std::vector<double>> background_terms;  // [term][point]
};

// The model of a fit: the points with esd > 0 and its parameters at their
// starting values, in this order: scales, background terms, zero shift,
// displacement, U V W X Y, asymmetry, size and strain, K-alpha-2 ratio,
// roughness p and q, then each phase's cell quantities and B.
FitModel make_fit_model(const std::vector<double>& two_theta, const std::vector<double>& counts,
                        const std::vector<double>& esd, const std::vector<FitPhase>& phases,
                        const InstrumentProfile& start, const FitOptions& options, PatternSampler sampler);

// The state of a set of values, each held within its parameter's bounds.
FitState fit_state(const FitModel& model, const std::vector<double>& values);
std::vector<double> parameter_values(const FitModel& model);

// A phase's lines at a state's cell and B: each family (or line) placed by
// 1/d^2 from its indices, its LP recomputed at the new angle as
// (1 + cos^2 2theta) / (sin theta sin 2theta), |F|^2 kept, and
// exp(-2B s^2), s = sin theta / lambda = 1/(2d), and the surface roughness
// SR(theta) on its intensity.
PowderPattern placed_lines(const FitPhase& phase, const PhaseState& state, double ka2_ratio,
                           const SurfaceRoughness& roughness = {});

// The phase's curve at scale 1 on the model's points.
std::vector<double> phase_curve(const FitModel& model, const FitState& state, int phase);

// Background plus the scaled phase curves.
std::vector<double> calculated_pattern(const FitModel& model, const FitState& state,
                                       const std::vector<std::vector<double>>& curves);

// The parameter values that describe a state (the inverse of fit_state).
std::vector<double> state_values(const FitModel& model, const FitState& state);

// A parameter's name in the summary: "scale", "background T2", "zero",
// "displacement", "U" ... "Y", "asymmetry", "size", "strain",
// "K-alpha-2 ratio", "roughness p", "roughness q", a cell's "a" ... "gamma"
// and "B"; a phase's own quantities followed by " of " and the phase's name
// when the fit has several phases.
std::string fit_parameter_name(const FitModel& model, const FitParameter& parameter);
