#include "model/fit_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace {

double lp_factor(double theta)
{
    const double c2 = std::cos(2.0 * theta);
    return (1.0 + c2 * c2) / (std::sin(theta) * std::sin(2.0 * theta));
}

FitParameter parameter(FitKind kind, double value, double step, int stage, double lower = -1e300,
                       double upper = 1e300)
{
    FitParameter p;
    p.kind = kind;
    p.value = value;
    p.step = step;
    p.stage = stage;
    p.lower = lower;
    p.upper = upper;
    return p;
}

void add_profile_parameters(std::vector<FitParameter>& ps, const InstrumentProfile& s, const FitOptions& o)
{
    ps.push_back(parameter(FitKind::zero_shift, s.zero_shift, 1e-3, 1, -5, 5));
    if (s.radius_mm > 0)
        ps.push_back(parameter(FitKind::displacement, s.displacement_mm, 5e-3, 3, -5, 5));
    ps.push_back(parameter(FitKind::u, s.u, 1e-5 + 1e-3 * std::fabs(s.u), 2));
    ps.push_back(parameter(FitKind::v, s.v, 1e-5 + 1e-3 * std::fabs(s.v), 2));
    ps.push_back(parameter(FitKind::w, s.w, 1e-6 + 1e-3 * std::fabs(s.w), 2, 0));
    // Size and strain broaden as X and Y do (1/cos theta and tan theta): with
    // them refined, X and Y stay the instrument's.
    if (!o.refine_size_strain) {
        ps.push_back(parameter(FitKind::x, s.x, 1e-5 + 1e-3 * std::fabs(s.x), 2, 0));
        ps.push_back(parameter(FitKind::y, s.y, 1e-5 + 1e-3 * std::fabs(s.y), 2, 0));
    }
    // The asymmetry's slope vanishes at 0: it starts at a small value.
    if (o.refine_asymmetry)
        ps.push_back(parameter(FitKind::asymmetry, s.s_over_l > 0 ? s.s_over_l : 0.01, 1e-4, 2, 0, 0.2));
    if (o.refine_size_strain) {
        ps.push_back(parameter(FitKind::inverse_size, s.size_nm > 0 ? 1.0 / s.size_nm : 1e-3, 1e-5, 3, 0));
        ps.push_back(parameter(FitKind::strain, s.strain > 0 ? s.strain : 1e-4, 1e-6, 3, 0));
    }
    if (o.refine_ka2_ratio)
        ps.push_back(parameter(FitKind::ka2_ratio, s.ka2_ratio, 1e-4, 3, 0, 1));
    // Roughness starts as a small loss (SR(10 deg) / SR(90 deg) about 0.7)
    // so that both slopes are non-zero; p in [0, 1], q in [0, 5].
    if (o.refine_roughness) {
        ps.push_back(parameter(FitKind::roughness_p, 0.8, 1e-4, 3, 0, 1));
        ps.push_back(parameter(FitKind::roughness_q, 0.3, 1e-4, 3, 0, 5));
    }
}

void add_phase_parameters(std::vector<FitParameter>& ps, const FitPhase& phase, int index, const FitOptions& o)
{
    for (CellDegree d : cell_degrees(phase.pattern.crystal_system, phase.cell)) {
        const double v = cell_degree_value(phase.cell, d);
        const bool angle = d == CellDegree::angle_all || d == CellDegree::alpha || d == CellDegree::beta ||
                           d == CellDegree::gamma;
        FitParameter p = parameter(FitKind::cell, v, angle ? 1e-3 : 1e-5 * v, 1, angle ? 10 : 0.5 * v,
                                   angle ? 170 : 2 * v);
        p.phase = index;
        p.index = static_cast<int>(d);
        ps.push_back(p);
    }
    if (o.refine_overall_b) {
        FitParameter p = parameter(FitKind::overall_b, 0, 1e-3, 3, -5, 20);
        p.phase = index;
        ps.push_back(p);
    }
}

}  // namespace

FitModel make_fit_model(const std::vector<double>& two_theta, const std::vector<double>& counts,
                        const std::vector<double>& esd, const std::vector<FitPhase>& phases,
                        const InstrumentProfile& start, const FitOptions& options, PatternSampler sampler)
{
    FitModel m;
    for (size_t i = 0; i < two_theta.size() && i < counts.size() && i < esd.size(); ++i)
        if (esd[i] > 0) {
            m.two_theta.push_back(two_theta[i]);
            m.observed.push_back(counts[i]);
            m.esd.push_back(esd[i]);
        }
    if (!m.two_theta.empty())
        m.range = {m.two_theta.front(), m.two_theta.back()};
    m.phases = phases;
    m.start_profile = start;
    m.start_profile.background = 0;
    m.sampler = sampler;
    const int terms = std::max(options.background_terms, 1);
    m.background_terms.assign(static_cast<size_t>(terms), std::vector<double>(m.two_theta.size()));
    std::vector<double> t(static_cast<size_t>(terms));
    for (size_t i = 0; i < m.two_theta.size(); ++i) {
        chebyshev_terms(m.range, m.two_theta[i], terms, t.data());
        for (size_t k = 0; k < t.size(); ++k)
            m.background_terms[k][i] = t[k];
    }
    for (size_t p = 0; p < phases.size(); ++p) {
        FitParameter s = parameter(FitKind::scale, 1, 1e-6, 1);
        s.phase = static_cast<int>(p);
        m.parameters.push_back(s);
    }
    for (int k = 0; k < terms; ++k) {
        FitParameter b = parameter(FitKind::background, 0, 1e-6, 1);
        b.index = k;
        m.parameters.push_back(b);
    }
    add_profile_parameters(m.parameters, m.start_profile, options);
    for (size_t p = 0; p < phases.size(); ++p)
        add_phase_parameters(m.parameters, phases[p], static_cast<int>(p), options);
    return m;
}

std::vector<double> parameter_values(const FitModel& model)
{
    std::vector<double> v;
    for (const FitParameter& p : model.parameters)
        v.push_back(p.value);
    return v;
}

namespace {

void apply_profile(InstrumentProfile& pr, FitKind kind, double v)
{
    switch (kind) {
    case FitKind::zero_shift: pr.zero_shift = v; break;
    case FitKind::displacement: pr.displacement_mm = v; break;
    case FitKind::u: pr.u = v; break;
    case FitKind::v: pr.v = v; break;
    case FitKind::w: pr.w = v; break;
    case FitKind::x: pr.x = v; break;
    case FitKind::y: pr.y = v; break;
    case FitKind::asymmetry: pr.s_over_l = pr.h_over_l = v; break;
    case FitKind::inverse_size: pr.size_nm = v > 0 ? 1.0 / v : 0.0; break;
    case FitKind::strain: pr.strain = v; break;
    case FitKind::ka2_ratio: pr.ka2_ratio = v; break;
    default: break;
    }
}

}  // namespace

FitState fit_state(const FitModel& model, const std::vector<double>& values)
{
    FitState s;
    s.profile = model.start_profile;
    s.background.assign(model.background_terms.size(), 0.0);
    for (const FitPhase& ph : model.phases)
        s.phases.push_back({ph.cell, 1.0, 0.0});
    for (size_t j = 0; j < model.parameters.size(); ++j) {
        const FitParameter& p = model.parameters[j];
        const double v = std::clamp(values[j], p.lower, p.upper);
        if (p.kind == FitKind::scale)
            s.phases[static_cast<size_t>(p.phase)].scale = v;
        else if (p.kind == FitKind::background)
            s.background[static_cast<size_t>(p.index)] = v;
        else if (p.kind == FitKind::cell)
            set_cell_degree(s.phases[static_cast<size_t>(p.phase)].cell, static_cast<CellDegree>(p.index), v);
        else if (p.kind == FitKind::overall_b)
            s.phases[static_cast<size_t>(p.phase)].overall_b = v;
        else if (p.kind == FitKind::roughness_p)
            s.roughness.p = v;
        else if (p.kind == FitKind::roughness_q)
            s.roughness.q = v;
        else
            apply_profile(s.profile, p.kind, v);
    }
    return s;
}

namespace {

// One reflection group placed at the new cell; false when it leaves the sphere.
bool place(PatternLine& out, int h, int k, int l, double intensity, double lp, double theta_old,
           const std::array<double, 6>& m, const PowderPattern& pat, double b, double ka2_ratio,
           const SurfaceRoughness& roughness)
{
    const double q = inverse_d_squared(m, h, k, l);
    if (!(q > 0))
        return false;
    const double d = 1.0 / std::sqrt(q);
    const double sin1 = pat.wavelength_1 / (2.0 * d);
    if (!(sin1 < 1.0))
        return false;
    const double theta = std::asin(sin1);
    const double ratio = theta_old > 0 ? lp_factor(theta) / lp_factor(theta_old) : 1.0;
    out.d = d;
    out.h = h, out.k = k, out.l = l;
    out.two_theta_1 = 2.0 * theta * 180.0 / std::numbers::pi;
    const double sin2 = pat.wavelength_2 / (2.0 * d);
    out.two_theta_2 = pat.wavelength_2 > 0 && sin2 < 1.0 ? 2.0 * std::asin(sin2) * 180.0 / std::numbers::pi : 0.0;
    out.lorentz_polarisation = lp * ratio;
    out.intensity_1 = intensity * ratio * std::exp(-2.0 * b * 0.25 * q) * surface_roughness(roughness, theta);
    out.intensity_2 = out.two_theta_2 > 0 ? out.intensity_1 * ka2_ratio : 0.0;
    out.first_family = out.family_count = 0;
    return true;
}

}  // namespace

PowderPattern placed_lines(const FitPhase& phase, const PhaseState& state, double ka2_ratio,
                           const SurfaceRoughness& roughness)
{
    const PowderPattern& pat = phase.pattern;
    PowderPattern out;
    out.name = pat.name;
    out.crystal_system = pat.crystal_system;
    out.wavelength_1 = pat.wavelength_1;
    out.wavelength_2 = pat.wavelength_2;
    out.coherent = pat.coherent;
    const std::array<double, 6> m = reciprocal_metric(state.cell);
    out.lines.reserve(pat.lines.size());
    for (const PatternLine& line : pat.lines) {
        const double theta_old = line.two_theta_1 * std::numbers::pi / 360.0;
        PatternLine placed = line;
        if (line.family_count <= 1) {
            if (place(placed, line.h, line.k, line.l, line.intensity_1, line.lorentz_polarisation, theta_old, m,
                      pat, state.overall_b, ka2_ratio, roughness))
                out.lines.push_back(placed);
            continue;
        }
        for (uint32_t f = line.first_family; f < line.first_family + line.family_count && f < pat.families.size(); ++f) {
            const PatternFamily& fam = pat.families[f];
            placed.multiplicity = fam.multiplicity;
            placed.f_squared = fam.f_squared * fam.multiplicity;
            if (place(placed, fam.h, fam.k, fam.l, fam.intensity_1, fam.lorentz_polarisation, theta_old, m, pat,
                      state.overall_b, ka2_ratio, roughness))
                out.lines.push_back(placed);
        }
    }
    std::sort(out.lines.begin(), out.lines.end(),
              [](const PatternLine& x, const PatternLine& y) { return x.two_theta_1 < y.two_theta_1; });
    for (const PatternLine& l : out.lines)
        out.max_intensity = std::max(out.max_intensity, l.intensity_1);
    return out;
}

std::vector<double> phase_curve(const FitModel& model, const FitState& state, int phase)
{
    const size_t p = static_cast<size_t>(phase);
    const PowderPattern lines = placed_lines(model.phases[p], state.phases[p], state.profile.ka2_ratio, state.roughness);
    return model.sampler(lines, state.profile, model.two_theta);
}

std::vector<double> calculated_pattern(const FitModel& model, const FitState& state,
                                       const std::vector<std::vector<double>>& curves)
{
    std::vector<double> c(model.two_theta.size(), 0.0);
    for (size_t k = 0; k < state.background.size(); ++k)
        for (size_t i = 0; i < c.size(); ++i)
            c[i] += state.background[k] * model.background_terms[k][i];
    for (size_t p = 0; p < curves.size(); ++p)
        for (size_t i = 0; i < c.size(); ++i)
            c[i] += state.phases[p].scale * curves[p][i];
    return c;
}

namespace {

double profile_value(const InstrumentProfile& pr, FitKind kind)
{
    switch (kind) {
    case FitKind::zero_shift: return pr.zero_shift;
    case FitKind::displacement: return pr.displacement_mm;
    case FitKind::u: return pr.u;
    case FitKind::v: return pr.v;
    case FitKind::w: return pr.w;
    case FitKind::x: return pr.x;
    case FitKind::y: return pr.y;
    case FitKind::asymmetry: return pr.s_over_l;
    case FitKind::inverse_size: return pr.size_nm > 0 ? 1.0 / pr.size_nm : 0.0;
    case FitKind::strain: return pr.strain;
    case FitKind::ka2_ratio: return pr.ka2_ratio;
    default: return 0;
    }
}

}  // namespace

std::vector<double> state_values(const FitModel& model, const FitState& state)
{
    std::vector<double> v;
    for (const FitParameter& p : model.parameters) {
        const size_t ph = static_cast<size_t>(std::max(p.phase, 0));
        if (p.kind == FitKind::scale)
            v.push_back(state.phases[ph].scale);
        else if (p.kind == FitKind::background)
            v.push_back(state.background[static_cast<size_t>(p.index)]);
        else if (p.kind == FitKind::cell)
            v.push_back(cell_degree_value(state.phases[ph].cell, static_cast<CellDegree>(p.index)));
        else if (p.kind == FitKind::overall_b)
            v.push_back(state.phases[ph].overall_b);
        else if (p.kind == FitKind::roughness_p)
            v.push_back(state.roughness.p);
        else if (p.kind == FitKind::roughness_q)
            v.push_back(state.roughness.q);
        else
            v.push_back(profile_value(state.profile, p.kind));
    }
    return v;
}

namespace {

const char* kind_name(FitKind kind)
{
    switch (kind) {
    case FitKind::scale: return "scale";
    case FitKind::background: return "background T";
    case FitKind::zero_shift: return "zero";
    case FitKind::displacement: return "displacement";
    case FitKind::u: return "U";
    case FitKind::v: return "V";
    case FitKind::w: return "W";
    case FitKind::x: return "X";
    case FitKind::y: return "Y";
    case FitKind::asymmetry: return "asymmetry";
    case FitKind::inverse_size: return "size";
    case FitKind::strain: return "strain";
    case FitKind::ka2_ratio: return "K-alpha-2 ratio";
    case FitKind::cell: return "";
    case FitKind::overall_b: return "B";
    case FitKind::roughness_p: return "roughness p";
    case FitKind::roughness_q: return "roughness q";
    }
    return "";
}

const char* cell_degree_name(CellDegree d)
{
    switch (d) {
    case CellDegree::a_abc:
    case CellDegree::a_ab:
    case CellDegree::a: return "a";
    case CellDegree::b: return "b";
    case CellDegree::c: return "c";
    case CellDegree::angle_all:
    case CellDegree::alpha: return "alpha";
    case CellDegree::beta: return "beta";
    case CellDegree::gamma: return "gamma";
    }
    return "";
}

}  // namespace

std::string fit_parameter_name(const FitModel& model, const FitParameter& p)
{
    std::string name = p.kind == FitKind::cell ? cell_degree_name(static_cast<CellDegree>(p.index)) : kind_name(p.kind);
    if (p.kind == FitKind::background)
        name += std::to_string(p.index);
    if (p.phase >= 0 && model.phases.size() > 1) {
        const FitPhase& phase = model.phases[static_cast<size_t>(p.phase)];
        name += " of ";
        name += phase.pattern.name.empty() ? phase.file : phase.pattern.name;
    }
    return name;
}
