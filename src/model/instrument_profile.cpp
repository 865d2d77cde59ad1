#include "model/instrument_profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <numbers>
#include <thread>

#include "model/axial_divergence.h"
#include "model/pseudo_voigt.h"
#include "platform/usable_cores.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// The Gaussian part is evaluated within this many FWHM of each node (its
// value there is exp(-36 ln 2), 1e-11, of the top).
constexpr double kCoreWindow = 3;
// The narrowest peak drawn, degrees: keeps a profile of zero widths finite.
constexpr double kNarrowest = 1e-6;
// Below this many peaks times grid points one thread samples the pattern.
constexpr double kThreadedSamples = 1e8;

struct Component {
    double centre = 0;     // degrees of 2 theta
    double intensity = 0;  // its area
    PeakShape shape;
};

// Bragg-Brentano Lorentz-polarisation factor of an unpolarised beam.
double bragg_brentano_lp(double theta)
{
    const double c2 = std::cos(2.0 * theta), s = std::sin(theta);
    return (1.0 + c2 * c2) / (s * s * std::cos(theta));
}

size_t first_at_or_above(const std::vector<double>& grid, double x)
{
    return static_cast<size_t>(std::lower_bound(grid.begin(), grid.end(), x) - grid.begin());
}

size_t first_above(const std::vector<double>& grid, double x)
{
    return static_cast<size_t>(std::upper_bound(grid.begin(), grid.end(), x) - grid.begin());
}

// The Lorentzian part alone over grid points [from, to), centred at `at`.
void add_lorentzian(double top, double k, double at, const std::vector<double>& grid, size_t from, size_t to,
                    std::vector<double>& out)
{
    for (size_t i = from; i < to; ++i) {
        const double d = grid[i] - at;
        out[i] += top / (1.0 + k * d * d);
    }
}

// Where a peak reaches: the core window about its nodes, the tails about
// their mean shift.
struct Reach {
    double mean = 0;  // the nodes' mean shift
    double core_lo = 0, core_hi = 0, tail_lo = 0, tail_hi = 0;
};

Reach reach_of(const Component& p, const std::vector<AxialNode>& nodes)
{
    double low = 0, high = 0;
    Reach r;
    for (const AxialNode& n : nodes) {
        low = std::min(low, n.offset);
        high = std::max(high, n.offset);
        r.mean += n.weight * n.offset;
    }
    const double g = p.shape.fwhm;
    r.core_lo = p.centre + low - kCoreWindow * g;
    r.core_hi = p.centre + high + kCoreWindow * g;
    r.tail_lo = std::min(r.core_lo, p.centre + r.mean - kTailWindow * g);
    r.tail_hi = std::max(r.core_hi, p.centre + r.mean + kTailWindow * g);
    return r;
}

// Adds one peak: the whole pseudo-Voigt at every node of the spread within
// the core window, the Lorentzian tail of the spread's mean shift beyond it
// up to kTailWindow FWHM.
void add_component(const Component& p, const std::vector<AxialNode>& nodes, const std::vector<double>& grid,
                   size_t slice_from, size_t slice_to, std::vector<double>& out)
{
    const Reach reach = reach_of(p, nodes);
    const double mean = reach.mean, core_lo = reach.core_lo, core_hi = reach.core_hi;
    const double tail_lo = reach.tail_lo, tail_hi = reach.tail_hi;
    const double g = p.shape.fwhm;
    const double eta = p.shape.eta;
    const double ln2 = std::numbers::ln2;
    const double gauss_top = p.intensity * (1.0 - eta) * 2.0 / g * std::sqrt(ln2 / std::numbers::pi);
    const double lorentz_top = p.intensity * eta * 2.0 / (std::numbers::pi * g);
    const double gauss_k = 4.0 * ln2 / (g * g), lorentz_k = 4.0 / (g * g);
    auto clamped = [&](size_t i) { return std::clamp(i, slice_from, slice_to); };
    const size_t i_tail_lo = clamped(first_at_or_above(grid, tail_lo));
    const size_t i_core_lo = clamped(first_at_or_above(grid, core_lo));
    const size_t i_core_hi = clamped(first_above(grid, core_hi)), i_tail_hi = clamped(first_above(grid, tail_hi));
    if (lorentz_top > 0) {
        add_lorentzian(lorentz_top, lorentz_k, p.centre + mean, grid, i_tail_lo, i_core_lo, out);
        add_lorentzian(lorentz_top, lorentz_k, p.centre + mean, grid, i_core_hi, i_tail_hi, out);
    }
    for (const AxialNode& n : nodes) {
        const double at = p.centre + n.offset;
        const double lt = n.weight * lorentz_top, gt = n.weight * gauss_top;
        for (size_t i = i_core_lo; i < i_core_hi; ++i) {
            const double d = grid[i] - at;
            const double d2 = d * d;
            out[i] += lt / (1.0 + lorentz_k * d2) + gt * std::exp(-gauss_k * d2);
        }
    }
}

// The peak of a line at one wavelength; intensity 0 when it is not seen.
Component line_component(const PatternLine& line, const InstrumentProfile& profile, bool secondary)
{
    Component c;
    const double two_theta = secondary ? line.two_theta_2 : line.two_theta_1;
    if (!(two_theta > 0 && two_theta < 180) || (secondary && !(profile.ka2_ratio > 0)))
        return c;
    const double theta = 0.5 * two_theta * kDegree;
    double intensity = line.intensity_1 * monochromator_factor(profile, two_theta);
    if (secondary) {
        const double theta_1 = 0.5 * line.two_theta_1 * kDegree;
        intensity *= profile.ka2_ratio * bragg_brentano_lp(theta) / bragg_brentano_lp(theta_1);
    }
    const double wavelength = 2.0 * line.d * std::sin(theta);
    const PeakWidths widths = peak_widths(profile, theta, wavelength);
    c.shape = tch_shape(widths.gauss, widths.lorentz);
    c.shape.fwhm = std::max(c.shape.fwhm, kNarrowest);
    c.centre = observed_two_theta(profile, two_theta);
    c.intensity = std::isfinite(intensity) ? intensity : 0.0;
    return c;
}

}  // namespace

PeakWidths peak_widths(const InstrumentProfile& profile, double theta, double wavelength)
{
    const double t = std::tan(theta), c = std::cos(theta);
    PeakWidths w;
    w.gauss = std::sqrt(std::max(0.0, profile.u * t * t + profile.v * t + profile.w));
    w.lorentz = profile.x / c + profile.y * t;
    if (profile.size_nm > 0)
        w.lorentz += kScherrerConstant * wavelength / (10.0 * profile.size_nm * c) / kDegree;
    w.lorentz += 4.0 * profile.strain * t / kDegree;
    return w;
}

double observed_two_theta(const InstrumentProfile& profile, double two_theta)
{
    const double theta = 0.5 * two_theta * kDegree;
    const double shift = -2.0 * profile.displacement_mm * std::cos(theta) / profile.radius_mm;
    return two_theta + profile.zero_shift + shift / kDegree;
}

double monochromator_factor(const InstrumentProfile& profile, double two_theta)
{
    if (profile.monochromator_two_theta == 0)
        return 1.0;
    const double cm = std::cos(profile.monochromator_two_theta * kDegree), c = std::cos(two_theta * kDegree);
    const double m = cm * cm, c2 = c * c;
    return (1.0 + c2 * m) / (1.0 + m) / (0.5 * (1.0 + c2));
}

namespace {

// Runs task(i) for every i < count on up to `threads` threads (the calling
// thread one of them), each taking the next i as it is free.
template <class Task>
void on_threads(size_t threads, size_t count, const Task& task)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            task(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(threads, count); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers)
        h.join();
}

// The peaks of every line at both wavelengths that are seen, each with its
// nodes of the axial spread and the grid points it reaches, [first, last).
struct Peak {
    Component component;
    std::vector<AxialNode> nodes;
    size_t first = 0, last = 0;
};

// In runs of lines on the threads, kept in the order of the lines.
std::vector<Peak> pattern_peaks(const PowderPattern& pattern, const InstrumentProfile& profile,
                                const std::vector<double>& grid, size_t threads)
{
    const bool axial = profile.s_over_l > 0 || profile.h_over_l > 0;
    constexpr size_t kLinesPerRun = 512;
    const size_t runs = (pattern.lines.size() + kLinesPerRun - 1) / kLinesPerRun;
    std::vector<std::vector<Peak>> parts(runs);
    on_threads(threads, runs, [&](size_t run) {
        const size_t end = std::min(pattern.lines.size(), (run + 1) * kLinesPerRun);
        for (size_t i = run * kLinesPerRun; i < end; ++i)
            for (const bool secondary : {false, true}) {
                Peak p;
                p.component = line_component(pattern.lines[i], profile, secondary);
                if (!(p.component.intensity > 0))
                    continue;
                if (axial)
                    axial_nodes(p.component.centre, profile.s_over_l, profile.h_over_l, p.component.shape.fwhm,
                                p.nodes);
                else
                    p.nodes.assign(1, AxialNode{0.0, 1.0});
                const Reach reach = reach_of(p.component, p.nodes);
                p.first = first_at_or_above(grid, reach.tail_lo);
                p.last = first_above(grid, reach.tail_hi);
                parts[run].push_back(std::move(p));
            }
    });
    std::vector<Peak> peaks;
    for (std::vector<Peak>& part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(peaks));
    return peaks;
}

}  // namespace

// A large pattern is sampled on several threads, in runs of grid points
// taken in turn as a thread is free; each run takes every peak that reaches
// it in the same order, so that each point's sum is the same whatever the
// number of threads. A peak outside a run adds nothing to it.
std::vector<double> sample_pattern(const PowderPattern& pattern, const InstrumentProfile& profile,
                                   const std::vector<double>& two_theta)
{
    std::vector<double> out(two_theta.size(), 0.0);
    // At most two peaks a line.
    const double samples = static_cast<double>(2 * pattern.lines.size()) * static_cast<double>(two_theta.size());
    const size_t threads = samples < kThreadedSamples
                               ? 1
                               : std::min<size_t>(static_cast<size_t>(std::max(1, platform_usable_cores())), 64);
    const std::vector<Peak> peaks = pattern_peaks(pattern, profile, two_theta, threads);
    // Runs small enough for the threads to end together.
    const size_t runs = std::min(two_theta.size(), threads == 1 ? size_t{1} : 16 * threads);
    on_threads(threads, runs, [&](size_t run) {
        const size_t from = two_theta.size() * run / runs, to = two_theta.size() * (run + 1) / runs;
        for (const Peak& p : peaks)
            if (p.last > from && p.first < to)
                add_component(p.component, p.nodes, two_theta, from, to, out);
    });
    for (double& v : out)
        v += profile.background;
    return out;
}
