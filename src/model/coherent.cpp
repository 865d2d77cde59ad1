#include "model/coherent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/bragg.h"
#include "model/cell_geometry.h"
#include "model/intensity.h"
#include "model/structure_factor.h"
#include "report/peak_line.h"

namespace {

struct Reflection {
    int16_t h = 0, k = 0, l = 0;
    float d = 0;
    float theta_1 = 0;
    float f_squared = 0;  // |F|^2 cut down to thousandths
};

constexpr double kSameRelative = 1e-5;
constexpr double kAbsentShare = 1e-6;

// d of (h, k, l) by the system's spacing formula, left in s.current.
float spacing_of(RunState& s, int32_t h, int32_t k, int32_t l)
{
    s.current.h = static_cast<float>(h);
    s.current.k = static_cast<float>(k);
    s.current.l = static_cast<float>(l);
    d_spacing(s);
    return s.current.d;
}

double inverse_d_squared(RunState& s, int32_t h, int32_t k, int32_t l)
{
    const double d = spacing_of(s, h, k, l);
    return 1.0 / (d * d);
}

// How far each index can reach: 1/d^2 is a quadratic form q(h) = h' M h, and
// a reflection diffracts when q(h) <= R^2 with R = 2 / lambda1, so
// |h_i| <= R sqrt((M^-1)_ii). For a form that is not positive definite (a
// cell that cannot exist) the range is only bounded by the triple limit.
std::array<int32_t, 3> index_bounds(RunState& s, float lambda_1)
{
    const double q100 = inverse_d_squared(s, 1, 0, 0), q010 = inverse_d_squared(s, 0, 1, 0),
                 q001 = inverse_d_squared(s, 0, 0, 1);
    const double q110 = inverse_d_squared(s, 1, 1, 0), q011 = inverse_d_squared(s, 0, 1, 1),
                 q101 = inverse_d_squared(s, 1, 0, 1);
    const double m[3][3] = {{q100, (q110 - q100 - q010) / 2, (q101 - q100 - q001) / 2},
                            {(q110 - q100 - q010) / 2, q010, (q011 - q010 - q001) / 2},
                            {(q101 - q100 - q001) / 2, (q011 - q010 - q001) / 2, q001}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const double minor2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double big = static_cast<double>(kMaxCoherentTriples);
    std::array<int32_t, 3> bound{};
    const bool definite = std::isfinite(det) && m[0][0] > 0 && minor2 > 0 && det > 0;
    const double r = 2.0 / static_cast<double>(lambda_1);
    const double inverse_diagonal[3] = {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det,
                                        (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, minor2 / det};
    for (int i = 0; i < 3; ++i) {
        double reach = definite ? r * std::sqrt(inverse_diagonal[i]) : big;
        if (!std::isfinite(reach) || reach > big)
            reach = big;
        bound[static_cast<size_t>(i)] = static_cast<int32_t>(std::floor(std::max(reach, 0.0))) + 1;
    }
    return bound;
}

// Narrows the bounds until (2h+1)(2k+1)(2l+1) fits the triple limit.
bool narrow_to_limit(std::array<int32_t, 3>& bound)
{
    bool narrowed = false;
    auto triples = [&] {
        return static_cast<double>(2 * bound[0] + 1) * (2 * bound[1] + 1) * (2 * bound[2] + 1);
    };
    while (triples() > static_cast<double>(kMaxCoherentTriples)) {
        auto widest = std::max_element(bound.begin(), bound.end());
        *widest = std::max(1, *widest * 9 / 10);
        narrowed = true;
    }
    return narrowed;
}

// |F|^2 of the current reflection over every atom of the cell, cut down to
// thousandths: F = sum_e f_e sum_j e^(2 pi i (h x_j + k y_j + l z_j)).
}  // namespace

float coherent_f_squared(RunState& s, int16_t h, int16_t k, int16_t l)
{
    const double two_pi = 2.0 * static_cast<double>(s.pi);
    double a = 0.0, b = 0.0;
    for (int16_t e = 1; e <= s.element_count; ++e) {
        const ElementEntry& element = s.elements[static_cast<size_t>(e)];
        if (element.atom_count <= 0)
            continue;
        scattering_factor(s, e);
        const double f = s.scattering[static_cast<size_t>(e)];
        double ae = 0.0, be = 0.0;
        for (int16_t j = 1; j <= element.atom_count; ++j) {
            const Position& p = element.positions[static_cast<size_t>(j)];
            const double phase = two_pi * (static_cast<double>(p.x) * h + static_cast<double>(p.y) * k +
                                           static_cast<double>(p.z) * l);
            ae += std::cos(phase);
            be += std::sin(phase);
        }
        a += f * ae;
        b += f * be;
    }
    return static_cast<float>(std::floor((a * a + b * b) * 1000.0) / 1000.0);
}

namespace {

bool close_to(double x, double reference) { return std::abs(x - reference) <= kSameRelative * std::abs(reference); }

int negative_indices(const Reflection& r) { return (r.h < 0) + (r.k < 0) + (r.l < 0); }

// The member that names a line: fewest negative indices, then the largest
// h, k, l.
bool names_better(const Reflection& a, const Reflection& b)
{
    if (negative_indices(a) != negative_indices(b))
        return negative_indices(a) < negative_indices(b);
    if (a.h != b.h)
        return a.h > b.h;
    if (a.k != b.k)
        return a.k > b.k;
    return a.l > b.l;
}

struct Line {
    Reflection name;
    int32_t members = 0;
};

}  // namespace

Capacity coherent_capacity()
{
    Capacity c;
    c.elements = 100;
    c.atoms_of_one_element = 1024;
    c.atoms_in_all = 1024;
    c.too_many_elements = "at most 100 elements";
    c.too_many_atoms = "at most 1024 atoms in all";
    return c;
}

void compute_coherent_lines(RunState& s, const CoherentProgress& progress)
{
    cell_volume(s);
    s.peak_count = 0.0f;
    s.max_intensity = 0.0f;
    const float lambda_1 = s.radiation.primary;

    std::array<int32_t, 3> bound = index_bounds(s, lambda_1);
    if (narrow_to_limit(bound))
        s.deferred_messages += "xrdtrace: --coherent: indices limited to |h| <= " + std::to_string(bound[0]) +
                               ", |k| <= " + std::to_string(bound[1]) + ", |l| <= " + std::to_string(bound[2]) +
                               " for this cell and wavelength\n";
    bound[0] = std::min<int32_t>(bound[0], INT16_MAX);
    bound[1] = std::min<int32_t>(bound[1], INT16_MAX);
    bound[2] = std::min<int32_t>(bound[2], INT16_MAX);

    // Every reflection that diffracts, with its |F|^2.
    std::vector<Reflection> found;
    float largest = 0.0f;
    // Progress hook: one call per row of l, the triples examined so far.
    const int64_t row_length = 2 * static_cast<int64_t>(bound[2]) + 1;
    const int64_t all_triples = (2 * static_cast<int64_t>(bound[0]) + 1) * (2 * static_cast<int64_t>(bound[1]) + 1) * row_length;
    int64_t rows_done = 0;
    bool stopped = false;
    for (int32_t h = -bound[0]; h <= bound[0] && !stopped; ++h)
        for (int32_t k = -bound[1]; k <= bound[1] && !stopped; ++k, ++rows_done) {
            if (progress && !progress(rows_done * row_length, all_triples)) {
                stopped = true;
                found.clear();
            }
            for (int32_t l = -bound[2]; l <= bound[2] && !stopped; ++l) {
                if (h == 0 && k == 0 && l == 0)
                    continue;
                Reflection r{static_cast<int16_t>(h), static_cast<int16_t>(k), static_cast<int16_t>(l)};
                r.d = spacing_of(s, h, k, l);
                if (!diffracts(lambda_1, r.d))
                    continue;
                bragg_angle(s, lambda_1, s.current.theta_1);
                r.theta_1 = s.current.theta_1;
                r.f_squared = coherent_f_squared(s, r.h, r.k, r.l);
                if (!std::isfinite(r.f_squared) || !(r.f_squared > 0.0f))
                    continue;
                largest = std::max(largest, r.f_squared);
                found.push_back(r);
            }
        }
    const double absent_below = kAbsentShare * static_cast<double>(largest);
    std::erase_if(found, [&](const Reflection& r) { return static_cast<double>(r.f_squared) < absent_below; });

    // Powder lines: runs of the same d, split by |F|^2.
    std::sort(found.begin(), found.end(), [](const Reflection& a, const Reflection& b) {
        if (a.d != b.d)
            return a.d > b.d;
        if (a.f_squared != b.f_squared)
            return a.f_squared > b.f_squared;
        return names_better(a, b);
    });
    std::vector<Line> lines;
    for (size_t i = 0; i < found.size();) {
        size_t end = i + 1;
        while (end < found.size() && close_to(found[end].d, found[i].d))
            ++end;
        // Within one spacing, the members of one |F|^2 (sorted by it).
        std::vector<Reflection> same_d(found.begin() + static_cast<long>(i), found.begin() + static_cast<long>(end));
        std::sort(same_d.begin(), same_d.end(),
                  [](const Reflection& a, const Reflection& b) { return a.f_squared > b.f_squared; });
        for (size_t j = 0; j < same_d.size();) {
            Line line{same_d[j], 0};
            size_t stop = j;
            while (stop < same_d.size() && close_to(same_d[stop].f_squared, same_d[j].f_squared)) {
                if (names_better(same_d[stop], line.name))
                    line.name = same_d[stop];
                ++line.members;
                ++stop;
            }
            // The line's spacing and |F|^2 are those of the member that names it.
            lines.push_back(line);
            j = stop;
        }
        i = end;
    }

    // Each line as a peak: the default formulas for the angles, LP and the
    // intensities.
    std::vector<Peak> peaks;
    peaks.reserve(lines.size());
    for (const Line& line : lines) {
        const Reflection& r = line.name;
        CurrentReflection& c = s.current;
        c.h = r.h;
        c.k = r.k;
        c.l = r.l;
        c.d = r.d;
        c.theta_1 = r.theta_1;
        c.f_squared = r.f_squared;
        secondary_bragg_angle(s);
        Peak p;
        p.multiplicity = static_cast<int16_t>(std::min<int32_t>(line.members, INT16_MAX));
        p.lorentz_polarisation = lorentz_polarisation_factor(c.theta_1);
        if (!peak_intensities(s, p))
            continue;
        p.two_theta_1 = static_cast<float>(static_cast<double>(c.theta_1) * 360.0 / s.pi);
        p.two_theta_2 = static_cast<float>(static_cast<double>(c.theta_2) * 360.0 / s.pi);
        p.line = peak_line_text(c.theta_1, c.theta_2, s.pi, c.h, c.k, c.l);
        p.origin = PeakOrigin{c.d, r.h, r.k, r.l, p.multiplicity, p.lorentz_polarisation};
        peaks.push_back(std::move(p));
    }
    // Angle order; lines of one angle keep the order above (decreasing
    // |F|^2 within a spacing, then their indices).
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& a, const Peak& b) { return a.two_theta_1 < b.two_theta_1; });

    s.peaks.assign(peaks.size() + 2, Peak{});
    std::move(peaks.begin(), peaks.end(), s.peaks.begin() + 1);
    s.peaks[peaks.size() + 1].two_theta_1 = 180;
    s.ordered.resize(1);
    s.peak_count = static_cast<float>(peaks.size());
}
