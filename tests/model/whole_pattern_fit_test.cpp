// The whole-pattern fit against synthetic patterns drawn by the instrument
// profile from hand-made phases with known parameters and seeded Poisson
// noise: it must find them again within their esds, from a start 1 % off
// in the cell and 0.1 degrees off in the zero; and from a noise-free one,
// the zero, displacement and cell that drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include "model/fit_cell.h"
#include "model/whole_pattern_fit.h"
#include "model/fit_fixtures.h"

namespace {

using namespace fit_fixture;

InstrumentProfile true_profile()
{
    InstrumentProfile p;
    p.u = 0.006, p.v = -0.003, p.w = 0.004;
    p.x = 0.0, p.y = 0.04;
    p.zero_shift = 0.1;
    return p;
}

// Within k esd of the true value (and the esd itself a real one).
void expect_within(double fitted, double esd, double truth, const char* what, double k = 3.0)
{
    EXPECT_GT(esd, 0) << what;
    EXPECT_LE(std::fabs(fitted - truth), k * esd) << what << " " << fitted << " +- " << esd << " true " << truth;
}

TEST(WholePatternFit, RecoversScaleZeroWidthsAndCellFromAStartOffInCellAndZero)
{
    const double a = 4.05, scale = 0.02;
    const Synthetic data = synthetic({{tetragonal_lines(a, a, 125, 0.05, "cubic"), scale}}, true_profile(), 20, 120,
                                     0.02, 300, 7);
    FitPhase phase;
    phase.pattern = tetragonal_lines(1.01 * a, 1.01 * a, 125, 0.05, "cubic");
    phase.cell = cell_of(1.01 * a, 1.01 * a);
    FitOptions options;
    options.refine_asymmetry = false;
    InstrumentProfile start;  // the laboratory defaults: zero 0, other widths
    const FitResult r = fit_whole_pattern(data.two_theta, data.counts, data.esd, {phase}, start, options);
    ASSERT_EQ(r.phases.size(), 1u);
    expect_within(r.phases[0].cell.a, r.phases[0].cell_esd.a, a, "a");
    EXPECT_DOUBLE_EQ(r.phases[0].cell.b, r.phases[0].cell.a);
    EXPECT_DOUBLE_EQ(r.phases[0].cell.c, r.phases[0].cell.a);
    expect_within(r.phases[0].scale, r.phases[0].scale_esd, scale, "scale");
    expect_within(r.profile.zero_shift, r.profile_esd.zero_shift, 0.1, "zero");
    expect_within(r.profile.u, r.profile_esd.u, true_profile().u, "U");
    expect_within(r.profile.v, r.profile_esd.v, true_profile().v, "V");
    expect_within(r.profile.w, r.profile_esd.w, true_profile().w, "W");
    // Noise alone is left: Rwp as expected from the counts.
    EXPECT_NEAR(r.rwp / r.rexp, 1.0, 0.05);
    EXPECT_NEAR(r.gof, r.rwp / r.rexp, 1e-9);
    EXPECT_EQ(r.points, static_cast<int>(data.two_theta.size()));
    EXPECT_TRUE(r.converged) << r.stop_reason;
    EXPECT_EQ(r.stop_reason, "relative change of chi^2 below 1e-06");
}

TEST(WholePatternFit, RecoversTheWeightFractionsOfATwoPhaseMixture)
{
    const double a1 = 4.05, a2 = 3.6, c2 = 5.3;
    const double zm1 = 4 * 58.44, zm2 = 2 * 79.9;  // formula masses of the cells, g/mol
    const double w1 = 0.35, w2 = 0.65;
    // Hill & Howard: S_p is proportional to W_p / (ZMV)_p.
    const double k = 2e3;
    const double s1 = k * w1 / (zm1 * cell_volume(cell_of(a1, a1)));
    const double s2 = k * w2 / (zm2 * cell_volume(cell_of(a2, c2)));
    const PowderPattern p1 = tetragonal_lines(a1, a1, 125, 0.05, "cubic");
    const PowderPattern p2 = tetragonal_lines(a2, c2, 125, 0.08);
    const Synthetic data = synthetic({{p1, s1}, {p2, s2}}, true_profile(), 20, 120, 0.02, 200, 11);
    FitPhase f1{"one.cif", "one", tetragonal_lines(a1 * 1.004, a1 * 1.004, 125, 0.05, "cubic"),
                cell_of(a1 * 1.004, a1 * 1.004), zm1};
    FitPhase f2{"two.cif", "two", tetragonal_lines(a2 * 0.997, c2 * 1.003, 125, 0.08),
                cell_of(a2 * 0.997, c2 * 1.003), zm2};
    FitOptions options;
    options.refine_asymmetry = false;
    const FitResult r = fit_whole_pattern(data.two_theta, data.counts, data.esd, {f1, f2}, InstrumentProfile{}, options);
    ASSERT_EQ(r.phases.size(), 2u);
    EXPECT_NEAR(r.phases[0].weight_fraction, w1, 0.02);
    EXPECT_NEAR(r.phases[1].weight_fraction, w2, 0.02);
    EXPECT_NEAR(r.phases[0].weight_fraction + r.phases[1].weight_fraction, 1.0, 1e-12);
    expect_within(r.phases[1].cell.c, r.phases[1].cell_esd.c, c2, "c of the second phase");
    EXPECT_EQ(r.phases[1].file, "two.cif");
    EXPECT_NEAR(r.rwp / r.rexp, 1.0, 0.05);
}

TEST(WholePatternFit, SaysWhyItStopped)
{
    const Synthetic data = synthetic({{tetragonal_lines(4.05, 4.05, 125, 0.05, "cubic"), 0.02}}, true_profile(), 20,
                                     120, 0.02, 300, 3);
    FitPhase phase{"", "", tetragonal_lines(4.06, 4.06, 125, 0.05, "cubic"), cell_of(4.06, 4.06), 0};
    FitOptions options;
    options.max_iterations = 2;
    const FitResult capped = fit_whole_pattern(data.two_theta, data.counts, data.esd, {phase}, InstrumentProfile{}, options);
    EXPECT_FALSE(capped.converged);
    EXPECT_FALSE(capped.cancelled);
    EXPECT_LE(capped.iterations, 2);
    EXPECT_EQ(capped.stop_reason, "stopped after 2 iterations");

    // A cancel flag raised from the progress report stops the next iteration.
    std::atomic<bool> cancel{false};
    int reports = 0;
    FitOptions cancelling;
    cancelling.cancel = &cancel;
    cancelling.progress = [&](const FitProgress& p) {
        ++reports;
        if (p.iteration >= 1)
            cancel = true;
    };
    const FitResult stopped = fit_whole_pattern(data.two_theta, data.counts, data.esd, {phase}, InstrumentProfile{}, cancelling);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.converged);
    EXPECT_EQ(stopped.stop_reason, "cancelled");
    EXPECT_LE(stopped.iterations, 2);
    EXPECT_GE(reports, 2);
}

}  // namespace

namespace {

TEST(WholePatternFit, RecoversSizeStrainOverallBAndTheKAlpha2Ratio)
{
    const double a = 3.6, c = 5.3, b = 0.8;
    InstrumentProfile truth = true_profile();
    truth.size_nm = 60, truth.strain = 8e-4, truth.ka2_ratio = 0.46;
    // exp(-2B s^2) with s = 1/(2d) on every line.
    PowderPattern lines = tetragonal_lines(a, c, 125, 0.08);
    for (PatternLine& l : lines.lines)
        l.intensity_1 *= std::exp(-2.0 * b / (4.0 * l.d * l.d));
    const Synthetic data = synthetic({{lines, 0.05}}, truth, 20, 120, 0.02, 200, 19);
    FitPhase phase{"", "", tetragonal_lines(a, c, 125, 0.08), cell_of(a, c), 0};
    FitOptions options;
    options.refine_asymmetry = false;
    options.refine_size_strain = options.refine_overall_b = options.refine_ka2_ratio = true;
    InstrumentProfile start;  // the instrument's X and Y, no sample broadening
    start.x = truth.x, start.y = truth.y;
    const FitResult r = fit_whole_pattern(data.two_theta, data.counts, data.esd, {phase}, start, options);
    ASSERT_EQ(r.phases.size(), 1u);
    expect_within(r.phases[0].overall_b, r.phases[0].overall_b_esd, b, "B");
    expect_within(r.profile.ka2_ratio, r.profile_esd.ka2_ratio, 0.46, "K-alpha-2 ratio");
    expect_within(r.profile.strain, r.profile_esd.strain, 8e-4, "strain");
    // The esd of the size is kept for 1/size (1/nm).
    expect_within(1.0 / r.profile.size_nm, r.profile_esd.size_nm, 1.0 / 60, "1/size");
    EXPECT_EQ(r.profile.x, truth.x);
    EXPECT_NEAR(r.rwp / r.rexp, 1.0, 0.05);
}

// A noise-free pattern with a zero shift of 0.15 degrees and a specimen
// displacement of 0.28 mm (at the default radius of 240 mm, a shift of
// -0.134 cos theta degrees) and no axial asymmetry, fitted from zero 0,
// displacement 0 and the asymmetry's start of 0.01 over 20-100 degrees:
// the asymmetry goes to its bound of 0 early, and the zero, displacement
// and cell, nearly one shift together over this range (1, cos theta and
// tan theta), must still reach the values that drew the pattern rather
// than stall on the way with the zero and cell making up for the
// displacement. The three are named as correlated, each pair positively:
// a larger zero moves every line up as a smaller displacement or a smaller
// cell would.
TEST(WholePatternFit, FindsZeroDisplacementAndCellOfANoiseFreePatternWithABoundReached)
{
    const double a = 5.431;
    InstrumentProfile truth;  // the laboratory defaults: no asymmetry, X 0
    truth.zero_shift = 0.15, truth.displacement_mm = 0.28;
    const PowderPattern lines = tetragonal_lines(a, a, 155, 0.02, "cubic");
    const Synthetic data = noise_free({{lines, 0.05}}, truth, 20, 100, 0.01, 100);
    FitPhase phase{"", "", lines, cell_of(a, a), 0};
    const FitResult r = fit_whole_pattern(data.two_theta, data.counts, data.esd, {phase}, InstrumentProfile{});
    ASSERT_EQ(r.phases.size(), 1u);
    EXPECT_NEAR(r.profile.zero_shift, 0.15, 0.003);
    EXPECT_NEAR(r.profile.displacement_mm, 0.28, 0.006);
    EXPECT_NEAR(r.phases[0].cell.a, a, 5e-5);
    EXPECT_LT(r.profile.s_over_l, 1e-3);
    EXPECT_LT(r.rwp, 0.002) << r.stop_reason;
    for (const auto& [first, second] : {std::pair<std::string, std::string>{"zero", "displacement"},
                                        {"zero", "a"},
                                        {"displacement", "a"}}) {
        const auto named = std::find_if(r.correlations.begin(), r.correlations.end(),
                                        [&](const FitCorrelation& c) { return c.first == first && c.second == second; });
        ASSERT_NE(named, r.correlations.end()) << first << " / " << second;
        EXPECT_GT(named->r, 0.9) << first << " / " << second;
    }
}

TEST(WholePatternFit, RanksTheRightPhaseFirst)
{
    const Synthetic data = synthetic({{tetragonal_lines(3.6, 5.3, 125, 0.08), 0.05}}, true_profile(), 20, 120, 0.02,
                                     200, 23);
    // The right structure 1 % off, and a similar cubic one of the same a.
    FitPhase right{"right.cif", "r", tetragonal_lines(3.636, 5.353, 125, 0.08), cell_of(3.636, 5.353), 0};
    FitPhase wrong{"wrong.cif", "w", tetragonal_lines(3.6, 3.6, 125, 0.08, "cubic"), cell_of(3.6, 3.6), 0};
    FitOptions options;
    options.refine_asymmetry = false;
    const std::vector<FitRankEntry> ranking =
        rank_phases(data.two_theta, data.counts, data.esd, {wrong, right}, InstrumentProfile{}, options);
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].file, "right.cif");
    EXPECT_LT(ranking[0].rwp, ranking[1].rwp);
    EXPECT_NEAR(ranking[0].cell.c, 5.3, 0.002);
}

}  // namespace

namespace {

TEST(WholePatternFit, LeavesOutPointsWithoutEsdButDrawsEveryPoint)
{
    // As a measured file that ends in zeros with esd 0 (no data there).
    Synthetic data = synthetic({{tetragonal_lines(4.05, 4.05, 125, 0.05, "cubic"), 0.02}}, true_profile(), 20, 120,
                               0.02, 300, 5);
    const size_t n = data.two_theta.size();
    for (size_t i = n - 100; i < n; ++i)
        data.counts[i] = data.esd[i] = 0;
    FitPhase phase{"", "", tetragonal_lines(4.05, 4.05, 125, 0.05, "cubic"), cell_of(4.05, 4.05), 0};
    FitOptions options;
    options.refine_asymmetry = false;
    const FitResult r = fit_whole_pattern(data.two_theta, data.counts, data.esd, {phase}, InstrumentProfile{}, options);
    EXPECT_EQ(r.points, static_cast<int>(n) - 100);
    ASSERT_EQ(r.calculated.size(), n);
    ASSERT_EQ(r.background_curve.size(), n);
    // Were the zeros fitted, the 300 counts of background against 0 would spoil this.
    EXPECT_NEAR(r.rwp / r.rexp, 1.0, 0.05);
    EXPECT_GT(r.calculated[n - 1], 100.0);  // the background goes on there
}

}  // namespace
