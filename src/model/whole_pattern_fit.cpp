// The one source file that includes Ceres Solver.
#include "model/whole_pattern_fit.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "model/fit_model.h"
#include "model/fit_result.h"
#include "model/fit_search.h"
#include "model/fit_start.h"
#include "model/fit_statistics.h"

namespace {

std::string short_number(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// Scales, background, zero and cells first; then the widths; then the rest.
constexpr int kLastStage = 3;
// Solves of one stage with another set of parameters held on their bounds.
constexpr int kBoundRounds = 3;
// The correlations the summary names.
constexpr double kStrongCorrelation = 0.9;

bool is_cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Residuals r_i = (c_i - o_i) / esd_i, one parameter block of size 1 per
// parameter. Scales and background terms have analytic derivatives, zero
// and displacement central differences, the rest forward differences; a
// phase's own quantities redraw that phase alone.
class PatternCost final : public ceres::CostFunction {
public:
    PatternCost(const FitModel& model, const std::atomic<bool>* cancel) : m_(model), cancel_(cancel)
    {
        set_num_residuals(static_cast<int>(model.two_theta.size()));
        for (size_t j = 0; j < model.parameters.size(); ++j)
            mutable_parameter_block_sizes()->push_back(1);
    }

    bool Evaluate(double const* const* params, double* residuals, double** jacobians) const override
    {
        std::vector<double> v(m_.parameters.size());
        for (size_t j = 0; j < v.size(); ++j)
            v[j] = params[j][0];
        const FitState s = fit_state(m_, v);
        // The solver asks for the Jacobian at the point whose cost it has
        // just accepted: its curves are kept from that evaluation.
        if (v != cached_values_ || cached_curves_.size() != m_.phases.size()) {
            cached_curves_.clear();
            cached_values_.clear();
            for (size_t p = 0; p < m_.phases.size(); ++p)
                cached_curves_.push_back(phase_curve(m_, s, static_cast<int>(p)));
            cached_values_ = v;
        }
        const std::vector<std::vector<double>>& curves = cached_curves_;
        const std::vector<double> c = calculated_pattern(m_, s, curves);
        for (size_t i = 0; i < c.size(); ++i) {
            residuals[i] = (c[i] - m_.observed[i]) / m_.esd[i];
            if (!std::isfinite(residuals[i]))
                return false;
        }
        if (!jacobians)
            return true;
        for (size_t j = 0; j < v.size(); ++j)
            if (jacobians[j] && !column(v, j, s, curves, jacobians[j]))
                return false;
        return true;
    }

private:
    bool column(const std::vector<double>& v, size_t j, const FitState& s,
                const std::vector<std::vector<double>>& curves, double* out) const
    {
        const FitParameter& q = m_.parameters[j];
        const size_t n = m_.two_theta.size();
        if (q.kind == FitKind::scale || q.kind == FitKind::background) {
            const std::vector<double>& basis = q.kind == FitKind::scale ? curves[static_cast<size_t>(q.phase)]
                                                                         : m_.background_terms[static_cast<size_t>(q.index)];
            for (size_t i = 0; i < n; ++i)
                out[i] = basis[i] / m_.esd[i];
            return true;
        }
        // Once cancelled, no more drawing: a flat column ends the iteration,
        // and the callback then stops the solver (a failed evaluation
        // would be logged).
        if (is_cancelled(cancel_)) {
            std::fill(out, out + n, 0.0);
            return true;
        }
        // Zero and displacement by central differences: a forward difference's
        // error, of order step / FWHM, bends the solver's path along the
        // valley that zero, displacement and cell share.
        const bool central = q.kind == FitKind::zero_shift || q.kind == FitKind::displacement;
        const double h = central || v[j] + q.step <= q.upper ? q.step : -q.step;
        std::vector<double> up = v, down = v;
        up[j] += h;
        down[j] -= h;
        const FitState t = fit_state(m_, up);
        const FitState b = central ? fit_state(m_, down) : s;
        std::fill(out, out + n, 0.0);
        for (size_t p = 0; p < curves.size(); ++p) {
            if (q.phase >= 0 && static_cast<size_t>(q.phase) != p)
                continue;
            const std::vector<double> c = phase_curve(m_, t, static_cast<int>(p));
            const std::vector<double> c0 = central ? phase_curve(m_, b, static_cast<int>(p)) : curves[p];
            const double scale = s.phases[p].scale, span = central ? 2 * h : h;
            for (size_t i = 0; i < n; ++i)
                out[i] += scale * (c[i] - c0[i]) / (span * m_.esd[i]);
        }
        for (size_t i = 0; i < n; ++i)
            if (!std::isfinite(out[i]))
                return false;
        return true;
    }

    const FitModel& m_;
    const std::atomic<bool>* cancel_;
    mutable std::vector<double> cached_values_;
    mutable std::vector<std::vector<double>> cached_curves_;
};

class Progress final : public ceres::IterationCallback {
public:
    Progress(const FitOptions& o, int offset, int stage) : o_(o), offset_(offset), stage_(stage) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (is_cancelled(o_.cancel))
            return ceres::SOLVER_ABORT;
        if (o_.progress)
            o_.progress({offset_ + summary.iteration, 2.0 * summary.cost, stage_});
        return ceres::SOLVER_CONTINUE;
    }

private:
    const FitOptions& o_;
    int offset_, stage_;
};

// The starting values: background, then cell factors and zero, then scales.
std::vector<double> starting_values(const FitModel& m, const FitOptions& options)
{
    FitState s = fit_state(m, parameter_values(m));
    s.background = stripped_background(m);
    if (options.search_start && !is_cancelled(options.cancel)) {
        const CellZeroStart cz = search_cell_and_zero(m, s, s.background);
        for (size_t p = 0; p < s.phases.size(); ++p) {
            CrystalCell& c = s.phases[p].cell;
            c.a *= cz.cell_factors[p], c.b *= cz.cell_factors[p], c.c *= cz.cell_factors[p];
        }
        s.profile.zero_shift = cz.zero_shift;
    }
    std::vector<std::vector<double>> curves;
    for (size_t p = 0; p < m.phases.size() && !is_cancelled(options.cancel); ++p)
        curves.push_back(phase_curve(m, s, static_cast<int>(p)));
    if (curves.size() == m.phases.size())
        linear_start(m, s, curves);
    std::vector<double> v = state_values(m, s);
    for (size_t j = 0; j < v.size(); ++j)
        v[j] = std::clamp(v[j], m.parameters[j].lower, m.parameters[j].upper);
    return v;
}

struct StageOutcome {
    ceres::Solver::Summary summary;
    int iterations = 0;
};

// The cost (half chi^2) at v as it stands; infinite where it cannot be
// evaluated.
double cost_at(ceres::Problem& problem)
{
    double cost = 0;
    if (!problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, nullptr, nullptr))
        return std::numeric_limits<double>::infinity();
    return cost;
}

// The parameters of the stage that sit on a bound with the cost falling
// beyond it. The solver's steps, projected back onto the bounds, then
// promise far more than they give, and the trust region shrinks until the
// change of chi^2 passes for convergence while the other parameters are
// still far from their minimum (an asymmetry or an X held at 0 stalls the
// zero, displacement and cell in the valley they share): such a parameter
// is held on its bound for the solve instead. Whether the cost falls
// beyond the bound is told by a step of the parameter's own size inwards:
// the cost rises there. Only the parameters on a bound are looked at: a
// drawing of the pattern each.
std::vector<bool> pressed_on_bounds(ceres::Problem& problem, const FitModel& m, std::vector<double>& v, int stage)
{
    std::vector<bool> held(v.size(), false);
    double here = -1;
    for (size_t j = 0; j < v.size(); ++j) {
        const FitParameter& q = m.parameters[j];
        const double near = 1e-12;
        const bool at_lower = v[j] <= q.lower + near * std::max(1.0, std::fabs(q.lower));
        const bool at_upper = v[j] >= q.upper - near * std::max(1.0, std::fabs(q.upper));
        if (q.stage > stage || !(at_lower || at_upper))
            continue;
        if (here < 0)
            here = cost_at(problem);
        const double kept = v[j];
        v[j] = std::clamp(kept + (at_lower ? q.step : -q.step), q.lower, q.upper);
        held[j] = cost_at(problem) > here;
        v[j] = kept;
    }
    return held;
}

StageOutcome solve_stage(ceres::Problem& problem, const FitModel& m, std::vector<double>& v, int stage,
                         const std::vector<bool>& held, int offset, const FitOptions& options)
{
    for (size_t j = 0; j < v.size(); ++j) {
        if (m.parameters[j].stage > stage || held[j])
            problem.SetParameterBlockConstant(&v[j]);
        else
            problem.SetParameterBlockVariable(&v[j]);
    }
    Progress progress(options, offset, stage);
    ceres::Solver::Options o;
    o.linear_solver_type = ceres::DENSE_QR;
    // The first stage only brings the lines under the peaks; the second
    // stops by the asked tolerance.
    o.max_num_iterations = std::max(options.max_iterations - offset, 0);
    o.function_tolerance = options.chi2_tolerance;
    if (stage < kLastStage) {
        o.max_num_iterations = std::min(o.max_num_iterations, 10);
        o.function_tolerance = std::max(options.chi2_tolerance, 1e-3);
    }
    o.gradient_tolerance = 1e-16;
    o.parameter_tolerance = 1e-14;
    // Bounded steps are projected onto the bounds without a line search,
    // which would evaluate the whole Jacobian again.
    o.max_num_line_search_step_size_iterations = 0;
    o.num_threads = 1;
    o.logging_type = ceres::SILENT;
    o.callbacks.push_back(&progress);
    StageOutcome out;
    ceres::Solve(o, &problem, &out.summary);
    // Iteration 0 is the evaluation at the start.
    out.iterations = out.summary.iterations.empty() ? 0 : out.summary.iterations.back().iteration;
    return out;
}

// The covariance (J^T W J)^-1 of every parameter, row by row (unscaled);
// empty when it cannot be computed.
std::vector<double> parameter_covariance(ceres::Problem& problem, std::vector<double>& v)
{
    ceres::Covariance::Options co;
    co.algorithm_type = ceres::DENSE_SVD;
    co.null_space_rank = -1;
    co.num_threads = 1;
    ceres::Covariance covariance(co);
    std::vector<std::pair<const double*, const double*>> blocks;
    std::vector<const double*> parameters;
    for (size_t i = 0; i < v.size(); ++i) {
        parameters.push_back(&v[i]);
        for (size_t j = i; j < v.size(); ++j)
            blocks.emplace_back(&v[i], &v[j]);
    }
    std::vector<double> c(v.size() * v.size(), 0.0);
    if (!covariance.Compute(blocks, &problem) || !covariance.GetCovarianceMatrix(parameters, c.data()))
        return {};
    return c;
}

// Esd of every parameter: sqrt of the diagonal of the covariance times
// chi^2/(N-P); 0 where it is not positive.
std::vector<double> parameter_esds(const std::vector<double>& covariance, size_t n, double scale)
{
    std::vector<double> esd(n, 0.0);
    for (size_t j = 0; j < n && covariance.size() == n * n; ++j)
        if (const double c = covariance[j * n + j]; c > 0)
            esd[j] = std::sqrt(c * scale);
    return esd;
}

// Every stage in turn, each solved with the parameters pressed on their
// bounds held there, and again while the solve leaves another set so (one
// that reached a bound, or one that the others now draw back inside); then
// every parameter variable again, as the covariance is to see them.
// Returns the iterations in all; `last` is the last solve's.
int solve_stages(ceres::Problem& problem, const FitModel& m, std::vector<double>& v, const FitOptions& options,
                 StageOutcome& last)
{
    last.summary.termination_type = ceres::NO_CONVERGENCE;  // when no stage runs
    int iterations = 0;
    for (int stage = 1; stage <= kLastStage; ++stage) {
        std::vector<bool> held;
        for (int round = 0; round < kBoundRounds; ++round) {
            if (is_cancelled(options.cancel) || iterations >= options.max_iterations)
                break;
            std::vector<bool> pressed = pressed_on_bounds(problem, m, v, stage);
            if (round > 0 && pressed == held)
                break;
            held = std::move(pressed);
            last = solve_stage(problem, m, v, stage, held, iterations, options);
            iterations += last.iterations;
        }
    }
    for (double& x : v)
        problem.SetParameterBlockVariable(&x);
    return iterations;
}

// The pairs correlated above kStrongCorrelation, by the summary's names;
// the background's terms among themselves left out.
std::vector<FitCorrelation> named_correlations(const FitModel& m, const std::vector<double>& covariance)
{
    std::vector<std::string> names;
    std::vector<int> family;
    for (const FitParameter& q : m.parameters) {
        names.push_back(fit_parameter_name(m, q));
        family.push_back(q.kind == FitKind::background ? 1 : 0);
    }
    return strong_correlations(covariance, names, family, kStrongCorrelation);
}

}  // namespace

FitResult fit_whole_pattern(const std::vector<double>& two_theta, const std::vector<double>& counts,
                            const std::vector<double>& esd, const std::vector<FitPhase>& phases,
                            const InstrumentProfile& start, const FitOptions& options, PatternSampler sampler)
{
    const FitModel m = make_fit_model(two_theta, counts, esd, phases, start, options, sampler);
    std::vector<double> v = starting_values(m, options);
    ceres::Problem problem;
    std::vector<double*> blocks;
    for (double& x : v)
        blocks.push_back(&x);
    problem.AddResidualBlock(new PatternCost(m, options.cancel), nullptr, blocks);
    for (size_t j = 0; j < v.size(); ++j) {
        if (m.parameters[j].lower > -1e299)
            problem.SetParameterLowerBound(&v[j], 0, m.parameters[j].lower);
        if (m.parameters[j].upper < 1e299)
            problem.SetParameterUpperBound(&v[j], 0, m.parameters[j].upper);
    }
    StageOutcome last;
    const int iterations = solve_stages(problem, m, v, options, last);
    for (size_t j = 0; j < v.size(); ++j)
        v[j] = std::clamp(v[j], m.parameters[j].lower, m.parameters[j].upper);
    FitResult r = fit_result(m, v, std::vector<double>(v.size(), 0.0), two_theta, counts);
    const double dof = r.points - r.parameters;
    if (!is_cancelled(options.cancel) && dof > 0) {
        const std::vector<double> covariance = parameter_covariance(problem, v);
        r = fit_result(m, v, parameter_esds(covariance, v.size(), r.chi2 / dof), two_theta, counts);
        r.correlations = named_correlations(m, covariance);
    }
    r.iterations = iterations;
    r.cancelled = is_cancelled(options.cancel);
    r.converged = !r.cancelled && last.summary.termination_type == ceres::CONVERGENCE;
    if (r.cancelled)
        r.stop_reason = "cancelled";
    else if (last.summary.termination_type == ceres::NO_CONVERGENCE)
        r.stop_reason = "stopped after " + std::to_string(options.max_iterations) + " iterations";
    else if (last.summary.message.rfind("Function tolerance", 0) == 0)
        r.stop_reason = "relative change of chi^2 below " + short_number(options.chi2_tolerance);
    else
        r.stop_reason = last.summary.message;
    return r;
}

std::vector<FitRankEntry> rank_phases(const std::vector<double>& two_theta, const std::vector<double>& counts,
                                      const std::vector<double>& esd, const std::vector<FitPhase>& phases,
                                      const InstrumentProfile& start, const FitOptions& options,
                                      PatternSampler sampler)
{
    std::vector<FitRankEntry> ranking;
    for (const FitPhase& phase : phases) {
        if (is_cancelled(options.cancel))
            break;
        const FitResult r = fit_whole_pattern(two_theta, counts, esd, {phase}, start, options, sampler);
        ranking.push_back({phase.file, phase.block, r.rwp, r.gof, r.phases.empty() ? phase.cell : r.phases[0].cell});
    }
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const FitRankEntry& x, const FitRankEntry& y) { return x.rwp < y.rwp; });
    return ranking;
}
