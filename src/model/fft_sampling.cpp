#include "model/fft_sampling.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Alias terms and cut weight, each as a fraction of a Gaussian's weight.
constexpr double kEpsilon = 1e-4;
// A term's weight beyond its level's resolution, as a fraction of its
// weight, as the others. A protein-sized cell's |F|^2 then differs from
// the direct sum's by 6e-5 of the strongest (3.1e-5 with 3e-5 here, 2.4e-5
// with 1e-5, the FFT taking about 10 % longer for each;
// bench/fft_engine_bench.cpp), a 40 A cell of 8,192 atoms by 1.7e-5.
constexpr double kLevelEpsilon = 1e-4;
// The finest rung over the coarsest at most, and rungs at most.
constexpr double kLadderSpan = 64.0;
constexpr size_t kMaxRungs = 24;
constexpr double kSigmas[4] = {1.25, 1.5, 1.75, 2.0};

// The smallest n' >= n whose prime factors are 2, 3 and 5 (fast FFTW sizes).
int smooth_size(int n)
{
    for (int m = std::max(n, 1);; ++m) {
        int r = m;
        for (int p : {2, 3, 5})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

int index_bound(double length, double r)
{
    return static_cast<int>(std::min(std::floor(std::fabs(length) * r) + 1.0, double{INT16_MAX}));
}

bool usable(const EngineInput& in)
{
    const double r = in.inverse_d_max;
    return std::isfinite(r) && r > 0 && std::isfinite(in.a * r) && std::isfinite(in.b * r) &&
           std::isfinite(in.c * r) && positive_definite(in.reciprocal_metric);
}

// The rungs' resolutions R / ratio^l, l = 0, 1, ... while ratio^l <= the
// span; one rung for ratio 0.
std::vector<double> ladder(double r, double ratio)
{
    std::vector<double> out{r};
    if (ratio > 1)
        for (double f = ratio; f <= kLadderSpan && out.size() < kMaxRungs; f *= ratio)
            out.push_back(r / f);
    return out;
}

// The coarsest rung whose resolution R_l the term needs: R_l^2 b_low >= 4 ln(1 / eps).
size_t rung_of(const std::vector<double>& rungs, double b_low)
{
    const double need = 4.0 * std::log(1.0 / kLevelEpsilon);
    size_t l = 0;
    while (l + 1 < rungs.size() && rungs[l + 1] * rungs[l + 1] * b_low >= need)
        ++l;
    return l;
}

// A level's grid, B_extra and cut at oversampling sigma, for terms whose
// lowest b_low is `lowest`.
FftLevel level_at(const EngineInput& in, double r, double sigma, double lowest, int densities)
{
    FftLevel s;
    s.inverse_d = r;
    s.densities = densities;
    const double lengths[3] = {in.a, in.b, in.c};
    double alias = INFINITY;  // 1/d of the nearest alias
    for (size_t i = 0; i < 3; ++i) {
        const int hmax = index_bound(lengths[i], r);
        s.grid[i] = smooth_size(static_cast<int>(std::ceil(2.0 * sigma * hmax)));
        alias = std::min(alias, (s.grid[i] - hmax) / std::fabs(lengths[i]));
    }
    const double log_eps = std::log(1.0 / kEpsilon);
    s.b_extra = 4.0 * log_eps / (alias * alias - r * r) - lowest;
    s.cut_exponent = log_eps + std::max(0.0, s.b_extra * r * r / 4.0) + 2.0;
    s.grid_bytes = densities * int64_t{s.grid[0]} * s.grid[1] * (s.grid[2] / 2 + 1) * 2 *
                   static_cast<int64_t>(sizeof(double));
    const double points = static_cast<double>(s.grid[0]) * s.grid[1] * s.grid[2];
    s.transform = densities * 0.5 * points * std::log2(points);
    s.work = kTransformWork * s.transform;
    return s;
}

// A Gaussian's points on a level within the cut,
//   (4/3) pi L^(3/2) sqrt(det M) / pi^3 of the cell,
// and its rows, the area of its shadow on the a-b plane,
//   L sqrt(M11 M22 - M12^2) / pi of the cell's, M = ((b + B_extra) / 4) G* + beta,
// added to the level's.
void add_term(const EngineInput& in, FftLevel& s, double b, const Sym3& beta)
{
    Sym3 m;
    for (size_t i = 0; i < 6; ++i)
        m[i] = (b + s.b_extra) / 4.0 * in.reciprocal_metric[i] + beta[i];
    const double points = static_cast<double>(s.grid[0]) * s.grid[1] * s.grid[2];
    const double l = s.cut_exponent;
    const double inside = 4.0 / 3.0 * l * std::sqrt(l) / (kPi * kPi) * std::sqrt(std::max(det3(m), 0.0)) * points;
    const double rows = l * std::sqrt(std::max(m[0] * m[1] - m[3] * m[3], 0.0)) / kPi * s.grid[0] * s.grid[1];
    s.points += inside;
    s.rows += rows;
    s.work += inside + kRowWork * rows;
}

// Calls visit(b, b_low, imaginary, beta) for every term of every sampled atom.
template <class Visit>
void each_term(const EngineInput& in, const std::vector<double>& narrowest, Visit&& visit)
{
    for (size_t j = 0; j < in.atoms.size(); ++j) {
        const Scatterer& atom = in.atoms[j];
        if (!sampled(in, atom))
            continue;
        std::array<CurveTerm, 5> terms;
        const int n = curve_terms(in.curves[static_cast<size_t>(atom.curve)], terms);
        const Sym3 beta = displacement_exponent_of(in, atom);
        for (int t = 0; t < n; ++t)
            visit(terms[static_cast<size_t>(t)].b, terms[static_cast<size_t>(t)].b + narrowest[j],
                  terms[static_cast<size_t>(t)].weight_imaginary != 0.0, beta);
    }
}

// The sampling on the ladder of one ratio, each level at its cheapest sigma.
FftSampling on_ladder(const EngineInput& in, const std::vector<double>& narrowest, double ratio)
{
    FftSampling out;
    out.ratio = ratio;
    out.rung_inverse_d = ladder(in.inverse_d_max, ratio);
    const size_t rungs = out.rung_inverse_d.size();
    std::vector<double> lowest(rungs, INFINITY);
    std::vector<int> densities(rungs, 0);
    each_term(in, narrowest, [&](double, double b_low, bool imaginary, const Sym3&) {
        const size_t l = rung_of(out.rung_inverse_d, b_low);
        lowest[l] = std::min(lowest[l], b_low);
        densities[l] = std::max(densities[l], imaginary ? 2 : 1);
    });
    std::vector<std::array<FftLevel, 4>> options(rungs);
    for (size_t l = 0; l < rungs; ++l)
        for (size_t k = 0; k < 4 && densities[l] > 0; ++k)
            options[l][k] = level_at(in, out.rung_inverse_d[l], kSigmas[k], lowest[l], densities[l]);
    each_term(in, narrowest, [&](double b, double b_low, bool, const Sym3& beta) {
        const size_t l = rung_of(out.rung_inverse_d, b_low);
        for (FftLevel& option : options[l])
            add_term(in, option, b, beta);
    });
    out.rungs.assign(rungs, -1);
    for (size_t l = 0; l < rungs; ++l) {
        if (densities[l] == 0)
            continue;
        const FftLevel& best = *std::min_element(options[l].begin(), options[l].end(),
                                                 [](const FftLevel& p, const FftLevel& q) { return p.work < q.work; });
        out.rungs[l] = static_cast<int>(out.levels.size());
        out.levels.push_back(best);
        out.work += best.work;
        out.grid_bytes += best.grid_bytes;
        out.points += best.points;
        out.rows += best.rows;
        out.transform += best.transform;
    }
    return out;
}

}  // namespace

double det3(const Sym3& m)
{
    return m[0] * (m[1] * m[2] - m[5] * m[5]) - m[3] * (m[3] * m[2] - m[5] * m[4]) + m[4] * (m[3] * m[5] - m[1] * m[4]);
}

bool positive_definite(const Sym3& m)
{
    return m[0] > 0 && m[0] * m[1] - m[3] * m[3] > 0 && det3(m) > 0;
}

Sym3 inverse3(const Sym3& m)
{
    const double d = det3(m);
    return {(m[1] * m[2] - m[5] * m[5]) / d, (m[0] * m[2] - m[4] * m[4]) / d, (m[0] * m[1] - m[3] * m[3]) / d,
            (m[4] * m[5] - m[3] * m[2]) / d, (m[3] * m[5] - m[4] * m[1]) / d, (m[3] * m[4] - m[0] * m[5]) / d};
}

Sym3 displacement_exponent_of(const EngineInput& in, const Scatterer& atom)
{
    if (atom.anisotropic)
        return atom.beta;
    Sym3 beta;
    for (size_t i = 0; i < 6; ++i)
        beta[i] = atom.b_iso / 4.0 * in.reciprocal_metric[i];
    return beta;
}

// By bisection on the positive definiteness of beta - (t / 4) G*.
double narrowest_b(const Sym3& beta, const Sym3& g)
{
    auto holds = [&](double t) {
        Sym3 m;
        for (size_t i = 0; i < 6; ++i)
            m[i] = beta[i] - t / 4.0 * g[i];
        return positive_definite(m);
    };
    double lo = -1e4, hi = 1e4;
    if (!holds(lo))
        return lo;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (holds(mid) ? lo : hi) = mid;
    }
    return lo;
}

double atom_narrowest_b(const EngineInput& in, const Scatterer& atom)
{
    return atom.anisotropic ? narrowest_b(atom.beta, in.reciprocal_metric) : atom.b_iso;
}

int curve_terms(const ScatteringCurve& c, std::array<CurveTerm, 5>& out)
{
    int n = 0;
    for (size_t i = 0; i < 4; ++i)
        if (c.a[i] != 0.0)
            out[static_cast<size_t>(n++)] = CurveTerm{c.b[i], c.a[i], 0.0};
    if (c.c + c.f_prime != 0.0 || c.f_double_prime != 0.0)
        out[static_cast<size_t>(n++)] = CurveTerm{0.0, c.c + c.f_prime, c.f_double_prime};
    return n;
}

bool sampled(const EngineInput& in, const Scatterer& atom)
{
    return atom.curve >= 0 && static_cast<size_t>(atom.curve) < in.curves.size() && atom.occupancy != 0.0;
}

FftSampling fft_sampling(const EngineInput& in)
{
    if (!usable(in))
        return {};
    std::vector<double> narrowest(in.atoms.size(), 0.0);
    for (size_t j = 0; j < in.atoms.size(); ++j)
        if (sampled(in, in.atoms[j]))
            narrowest[j] = atom_narrowest_b(in, in.atoms[j]);
    FftSampling best;
    best.work = INFINITY;
    // Ratio 0: every term on the finest grid.
    const double ratios[] = {0.0, std::pow(2.0, 0.25), std::cbrt(2.0), std::sqrt(2.0), std::pow(2.0, 2.0 / 3.0), 2.0};
    for (const double ratio : ratios) {
        FftSampling s = on_ladder(in, narrowest, ratio);
        if (s.work < best.work)
            best = std::move(s);
    }
    if (best.levels.empty())
        best.work = 0;
    return best;
}

int level_of_term(const FftSampling& s, double b_low)
{
    return s.rungs[rung_of(s.rung_inverse_d, b_low)];
}
