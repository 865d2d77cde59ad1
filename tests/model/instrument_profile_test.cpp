#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "model/axial_divergence.h"
#include "model/instrument_profile.h"
#include "model/pseudo_voigt.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// A profile of the given Gaussian FWHM^2 (W) and Lorentzian X only.
InstrumentProfile plain_profile(double w, double x)
{
    InstrumentProfile p;
    p.u = p.v = 0;
    p.w = w;
    p.x = x;
    p.y = 0;
    p.ka2_ratio = 0;
    return p;
}

// One line of spacing d at the primary and secondary wavelengths.
PowderPattern one_line(double d, double lambda_1, double lambda_2, double intensity)
{
    PowderPattern pattern;
    PatternLine line;
    line.d = d;
    line.two_theta_1 = 2.0 * std::asin(lambda_1 / (2.0 * d)) / kDeg;
    line.two_theta_2 = 2.0 * std::asin(lambda_2 / (2.0 * d)) / kDeg;
    line.intensity_1 = intensity;
    pattern.lines.push_back(line);
    pattern.wavelength_1 = lambda_1;
    pattern.wavelength_2 = lambda_2;
    return pattern;
}

std::vector<double> grid(double from, double to, double step)
{
    std::vector<double> g;
    for (int i = 0; from + i * step <= to; ++i)
        g.push_back(from + i * step);
    return g;
}

// The angle of the largest value, refined by the parabola through the top
// three samples.
double top_angle(const std::vector<double>& x, const std::vector<double>& y, size_t from, size_t to)
{
    size_t k = from;
    for (size_t i = from; i < to; ++i)
        if (y[i] > y[k])
            k = i;
    const double a = y[k - 1], b = y[k], c = y[k + 1];
    return x[k] + 0.5 * (a - c) / (a - 2 * b + c) * (x[k + 1] - x[k]);
}

// The full width at half maximum of a single peak, by linear interpolation
// at the two crossings.
double sampled_fwhm(const std::vector<double>& x, const std::vector<double>& y)
{
    size_t k = 0;
    for (size_t i = 0; i < y.size(); ++i)
        if (y[i] > y[k])
            k = i;
    const double half = y[k] / 2;
    size_t lo = k, hi = k;
    while (y[lo] > half)
        --lo;
    while (y[hi] > half)
        ++hi;
    const double left = x[lo] + (half - y[lo]) / (y[lo + 1] - y[lo]) * (x[lo + 1] - x[lo]);
    const double right = x[hi - 1] + (half - y[hi - 1]) / (y[hi] - y[hi - 1]) * (x[hi] - x[hi - 1]);
    return right - left;
}

double area(const std::vector<double>& x, const std::vector<double>& y)
{
    double a = 0;
    for (size_t i = 1; i < x.size(); ++i)
        a += 0.5 * (y[i] + y[i - 1]) * (x[i] - x[i - 1]);
    return a;
}

}  // namespace

TEST(PatternProfileShape, TchWidthAndMixingAgainstHandValuesAndTheVoigtWidth)
{
    // Equal widths 1: G^5 = 1 + 2.69269 + 2.42843 + 4.47163 + 0.07842 + 1,
    // G = 1.634643, q = 1 / G, eta = 0.682539; the true Voigt's FWHM
    // (Olivero & Longbothum 1977) 0.5346 + sqrt(0.2166 + 1) = 1.637596.
    const PeakShape both = tch_shape(1.0, 1.0);
    EXPECT_NEAR(both.fwhm, 1.634643, 1e-6);
    EXPECT_NEAR(both.eta, 0.682539, 1e-6);
    EXPECT_NEAR(both.fwhm, 1.637596, 0.005);
    // The pure limits: a Gaussian alone, a Lorentzian alone (eta 1.36603 -
    // 0.47719 + 0.11116 = 1).
    EXPECT_DOUBLE_EQ(tch_shape(0.3, 0).fwhm, 0.3);
    EXPECT_DOUBLE_EQ(tch_shape(0.3, 0).eta, 0);
    EXPECT_NEAR(tch_shape(0, 0.2).fwhm, 0.2, 1e-12);
    EXPECT_NEAR(tch_shape(0, 0.2).eta, 1.0, 1e-12);
}

TEST(PatternProfileShape, PseudoVoigtHasAreaOneAndHalfHeightAtHalfTheFwhm)
{
    for (const double eta : {0.0, 0.3, 1.0}) {
        const PeakShape s{0.07, eta};
        // x = (fwhm / 2) tan u takes the Lorentzian's tails to a finite
        // interval; Simpson's rule over u in (-pi/2, pi/2).
        const int n = 20000;
        const double a = -std::numbers::pi / 2, b = std::numbers::pi / 2, h = (b - a) / n;
        double sum = 0;
        for (int i = 1; i < n; ++i) {
            const double u = a + i * h;
            const double jacobian = 0.5 * s.fwhm / (std::cos(u) * std::cos(u));
            sum += (i % 2 ? 4 : 2) * pseudo_voigt(0.5 * s.fwhm * std::tan(u), s) * jacobian;
        }
        // The ends: the Lorentzian part's integrand is eta / pi there.
        sum += 2 * eta / std::numbers::pi;
        EXPECT_NEAR(sum * h / 3, 1.0, 1e-6) << "eta " << eta;
        EXPECT_NEAR(pseudo_voigt(0.035, s) / pseudo_voigt(0, s), 0.5, 1e-12) << "eta " << eta;
    }
}

TEST(PatternProfileShape, SampledPeakHasTheTchWidthAndItsIntensityAsArea)
{
    // Gaussian FWHM 0.06, Lorentzian 0.04 / cos theta at 2 theta 40.
    InstrumentProfile p = plain_profile(0.06 * 0.06, 0.04);
    const PowderPattern pattern = one_line(1.5406 / (2 * std::sin(20 * kDeg)), 1.5406, 1.5444, 250.0);
    const std::vector<double> x = grid(35, 45, 0.0005);
    const std::vector<double> y = sample_pattern(pattern, p, x);
    const double lorentz = 0.04 / std::cos(20 * kDeg);
    EXPECT_NEAR(sampled_fwhm(x, y), tch_shape(0.06, lorentz).fwhm, 1e-5);
    EXPECT_NEAR(top_angle(x, y, 0, x.size() - 1), 40.0, 1e-5);
    // The area inside the +-20 FWHM window: the Lorentzian share loses
    // 1 - (2 / pi) atan(40) of its own.
    const double eta = tch_shape(0.06, lorentz).eta;
    EXPECT_NEAR(area(x, y) / 250.0, 1.0 - eta * (1.0 - 2.0 / std::numbers::pi * std::atan(40.0)), 1e-3);
}

TEST(PatternProfileLines, Kalpha2LiesAtTwoTanThetaDeltaLambdaOverLambdaWithTheRatioOfItsArea)
{
    InstrumentProfile p = plain_profile(0.01 * 0.01, 0);
    p.ka2_ratio = 0.5;
    const double l1 = 1.540593, l2 = 1.544427;
    for (const double two_theta : {30.0, 90.0, 140.0}) {
        const double d = l1 / (2 * std::sin(two_theta / 2 * kDeg));
        const PowderPattern pattern = one_line(d, l1, l2, 100.0);
        const double expected = 2 * std::tan(two_theta / 2 * kDeg) * (l2 - l1) / l1 / kDeg;
        const std::vector<double> x = grid(two_theta - 1, two_theta + 3, 0.0005);
        const std::vector<double> y = sample_pattern(pattern, p, x);
        size_t mid = 0;  // halfway between the two lines
        while (x[mid] < two_theta + expected / 2)
            ++mid;
        const double first = top_angle(x, y, 1, mid), second = top_angle(x, y, mid, x.size() - 1);
        // The first-order formula against the exact Bragg angles: the next
        // term is (delta lambda / lambda) sec^2 theta / 2 of it.
        const double sec = 1 / std::cos(two_theta / 2 * kDeg);
        EXPECT_NEAR(second - first, expected, (l2 - l1) / l1 * sec * sec * expected) << two_theta;
        const std::vector<double> y1(y.begin(), y.begin() + static_cast<long>(mid));
        const std::vector<double> y2(y.begin() + static_cast<long>(mid), y.end());
        const std::vector<double> x1(x.begin(), x.begin() + static_cast<long>(mid));
        const std::vector<double> x2(x.begin() + static_cast<long>(mid), x.end());
        // Half the area, times the LP (1 + cos^2 2t) / (sin^2 t cos t) at the
        // K-alpha-2 angle over that at the K-alpha-1 angle.
        const auto lp = [](double t) {
            return (1 + std::cos(2 * t) * std::cos(2 * t)) / (std::sin(t) * std::sin(t) * std::cos(t));
        };
        const double ratio = 0.5 * lp(pattern.lines[0].two_theta_2 / 2 * kDeg) / lp(two_theta / 2 * kDeg);
        EXPECT_NEAR(area(x2, y2) / area(x1, y1), ratio, 0.002) << two_theta;
    }
}

TEST(PatternProfileLines, ScherrerWidthOfACrystalliteSize)
{
    // 50 nm, lambda 1.5406, 2 theta 40: 0.9 x 1.5406 / (500 cos 20) rad =
    // 0.169083 degrees, a pure Lorentzian on an instrument of no width.
    InstrumentProfile p = plain_profile(0, 0);
    p.size_nm = 50;
    const PowderPattern pattern = one_line(1.5406 / (2 * std::sin(20 * kDeg)), 1.5406, 1.5444, 10.0);
    EXPECT_NEAR(peak_widths(p, 20 * kDeg, 1.5406).lorentz, 0.169083, 1e-6);
    const std::vector<double> x = grid(36, 44, 0.0005);
    EXPECT_NEAR(sampled_fwhm(x, sample_pattern(pattern, p, x)), 0.169083, 1e-4);
    // Strain 0.001: 4 e tan theta more, 0.001 x 4 x tan 20 rad = 0.083416.
    p.strain = 0.001;
    EXPECT_NEAR(peak_widths(p, 20 * kDeg, 1.5406).lorentz, 0.169083 + 0.083416, 1e-6);
}

TEST(PatternProfileLines, SpecimenDisplacementAndZeroShiftMoveThePeak)
{
    // s 0.1 mm, R 240 mm, 2 theta 30: -2 x 0.1 cos 15 / 240 rad = -0.046120.
    InstrumentProfile p = plain_profile(0.02 * 0.02, 0);
    p.displacement_mm = 0.1;
    const PowderPattern pattern = one_line(1.5406 / (2 * std::sin(15 * kDeg)), 1.5406, 1.5444, 10.0);
    const std::vector<double> x = grid(29, 31, 0.0005);
    EXPECT_NEAR(top_angle(x, sample_pattern(pattern, p, x), 1, x.size() - 1), 30 - 0.046120, 2e-5);
    p.zero_shift = 0.03;
    EXPECT_NEAR(top_angle(x, sample_pattern(pattern, p, x), 1, x.size() - 1), 30 - 0.046120 + 0.03, 2e-5);
}

TEST(PatternProfileLines, AxialDivergenceSpreadsTowardsTheNearerEndByItsMeanShift)
{
    // Small heights: cos 2phi = cos 2theta sqrt(1 + h^2) gives a shift
    // -(h^2 / 2) cot 2theta; with S = H the weight (2S - h) on [0, 2S] has
    // mean h^2 = 2 S^2 / 3, so the mean shift is -(S^2 / 3) cot 2theta.
    std::vector<AxialNode> nodes;
    for (const double two_theta : {20.0, 45.0, 135.0, 160.0}) {
        axial_nodes(two_theta, 0.02, 0.02, 0.05, nodes);
        double total = 0, mean = 0;
        for (const AxialNode& n : nodes) {
            total += n.weight;
            mean += n.weight * n.offset;
            EXPECT_TRUE(two_theta < 90 ? n.offset <= 0 : n.offset >= 0) << two_theta;
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
        const double expected = -(0.02 * 0.02 / 3) / std::tan(two_theta * kDeg) / kDeg;
        EXPECT_NEAR(mean, expected, 0.01 * std::fabs(expected)) << two_theta;
    }
    // One height 0 (S -> 0): the weight is even on [0, H], mean h^2 = H^2 / 3.
    axial_nodes(30.0, 0.0, 0.03, 0.05, nodes);
    double mean = 0;
    for (const AxialNode& n : nodes)
        mean += n.weight * n.offset;
    EXPECT_NEAR(mean, -(0.03 * 0.03 / 6) / std::tan(30 * kDeg) / kDeg, 0.0002);
    axial_nodes(30.0, 0.0, 0.0, 0.05, nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].offset, 0.0);
}

TEST(PatternProfileLines, MonochromatorPolarisationRelativeToTheUnpolarisedBeam)
{
    // Graphite (002) for Cu, 2 theta_m 26.6: at 2 theta 90 the factor is
    // (1 / (1 + cos^2 26.6)) / (1 / 2) = 1.111413; at 2 theta 0 it is 1.
    InstrumentProfile p;
    p.monochromator_two_theta = 26.6;
    EXPECT_NEAR(monochromator_factor(p, 90), 1.111413, 1e-6);
    EXPECT_NEAR(monochromator_factor(p, 0), 1.0, 1e-12);
    p.monochromator_two_theta = 0;
    EXPECT_EQ(monochromator_factor(p, 90), 1.0);
}

TEST(PatternProfileLines, BackgroundAndEveryValueFiniteOnAnEmptyOrZeroWidthProfile)
{
    InstrumentProfile p = plain_profile(0, 0);
    p.background = 3;
    const PowderPattern pattern = one_line(2.0, 1.5406, 1.5444, 10.0);
    const std::vector<double> x = grid(5, 150, 0.01);
    for (const double v : sample_pattern(pattern, p, x))
        ASSERT_TRUE(std::isfinite(v) && v >= 3.0);
    EXPECT_EQ(sample_pattern(PowderPattern{}, p, x)[100], 3.0);
}

TEST(PatternProfileLines, ALargePatternSampledInRunsIsEachPointSampledAlone)
{
    // Enough lines times points for the threads (when the machine has more
    // than one core), lines crowding towards high angles so that the runs
    // of points hold very different numbers of peaks, both wavelengths and
    // the axial spread: every point the same bit for bit as when it is the
    // only point sampled.
    InstrumentProfile p;
    p.background = 0.5;
    PowderPattern pattern = one_line(3.0, 1.5406, 1.5444, 1.0);
    pattern.lines.clear();
    for (int i = 0; i < 2500; ++i) {
        const double d = 0.8 + 6.0 / (1.0 + 0.02 * i);
        PowderPattern one = one_line(d, 1.5406, 1.5444, 1.0 + i % 7);
        pattern.lines.push_back(one.lines[0]);
    }
    const std::vector<double> x = grid(5, 150, 0.005);
    ASSERT_GT(2.0 * pattern.lines.size() * x.size(), 1e8);
    const std::vector<double> all = sample_pattern(pattern, p, x);
    for (size_t i = 0; i < x.size(); i += 97) {
        const double alone = sample_pattern(pattern, p, {x[i]})[0];
        ASSERT_EQ(std::memcmp(&alone, &all[i], sizeof alone), 0) << x[i] << ": " << all[i] << " against " << alone;
    }
}
