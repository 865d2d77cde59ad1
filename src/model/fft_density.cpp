#include "model/fft_density.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/fixed_math.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One Gaussian of the density (model/fft_density.h).
struct Gaussian {
    double weight = 0, weight_imaginary = 0;
    Sym3 a{};
    std::array<double, 3> reach{};  // half-widths in fractional units at the cut
    // Along c, with s = e^(-2 A33 / N3^2): s, s^3 for the lanes' starts,
    // s^6, s^10, s^14, s^18 for their ratios, s^16 (step4) for the ratios' growth.
    std::array<double, 6> powers{};
    double step4 = 0;
};

// An atom's Gaussians on the level, all about one centre.
struct Atom {
    double x = 0, y = 0, z = 0;
    std::array<double, 3> reach{};  // of the widest
    std::vector<Gaussian> terms;
};

Gaussian gaussian(const EngineInput& in, const Scatterer& atom, const CurveTerm& term, const FftLevel& s)
{
    const Sym3 beta = displacement_exponent_of(in, atom);
    Sym3 m;
    for (size_t i = 0; i < 6; ++i)
        m[i] = (term.b + s.b_extra) / 4.0 * in.reciprocal_metric[i] + beta[i];
    if (!positive_definite(m))
        throw std::domain_error("an anisotropic displacement that is not positive definite");
    Gaussian g;
    const Sym3 mi = inverse3(m);
    for (size_t i = 0; i < 6; ++i)
        g.a[i] = kPi * kPi * mi[i];
    const double points = static_cast<double>(s.grid[0]) * s.grid[1] * s.grid[2];
    const double norm = std::sqrt(det3(g.a)) / (std::pow(kPi, 1.5) * points);
    g.weight = atom.occupancy * term.weight * norm;
    g.weight_imaginary = atom.occupancy * term.weight_imaginary * norm;
    // u' A u <= L reaches |u_i| <= sqrt(L (A^-1)_ii) = sqrt(L M_ii) / pi.
    for (size_t i = 0; i < 3; ++i)
        g.reach[i] = std::sqrt(s.cut_exponent * m[i]) / kPi;
    const double dz = 1.0 / s.grid[2];
    const double e = -2.0 * g.a[2] * dz * dz;
    const double exponents[6] = {1, 3, 6, 10, 14, 18};
    for (size_t i = 0; i < 6; ++i)
        g.powers[i] = fixed_exp(exponents[i] * e);
    g.step4 = fixed_exp(16.0 * e);
    return g;
}

int wrap(int64_t n, int period)
{
    const int64_t r = n % period;
    return static_cast<int>(r < 0 ? r + period : r);
}

// Neighbours one after the other: the atoms by the Morton order of boxes
// about as wide as the widest reach (the bits of the boxes' x, y and z
// interleaved), so that one atom's rows of the grid are still in the
// cache for the next ones, near it in every direction.
void order_by_place(std::vector<Atom>& list)
{
    double widest = 0;
    for (const Atom& a : list)
        for (size_t i = 0; i < 3; ++i)
            widest = std::max(widest, a.reach[i]);
    const int boxes = std::clamp(static_cast<int>(1.0 / std::max(widest, 1e-9)), 1, 1024);
    auto key = [&](const Atom& a) {
        uint64_t code = 0;
        const double at[3] = {a.x, a.y, a.z};
        for (int i = 0; i < 3; ++i) {
            const uint64_t box = static_cast<uint64_t>(wrap(static_cast<int64_t>(std::floor(at[i] * boxes)), boxes));
            for (int bit = 0; bit < 10; ++bit)
                code |= ((box >> bit) & 1u) << (3 * bit + i);
        }
        return code;
    };
    std::vector<std::pair<uint64_t, size_t>> keys(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        keys[i] = {key(list[i]), i};
    std::sort(keys.begin(), keys.end());
    std::vector<Atom> sorted;
    sorted.reserve(list.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(list[k.second]));
    list.swap(sorted);
}

// The atoms with a term on the level, with those terms.
std::vector<Atom> level_atoms(const EngineInput& in, const FftSampling& s, int level)
{
    const FftLevel& lv = s.levels[static_cast<size_t>(level)];
    std::vector<Atom> out;
    for (const Scatterer& atom : in.atoms) {
        if (!sampled(in, atom))
            continue;
        std::array<CurveTerm, 5> terms;
        const int n = curve_terms(in.curves[static_cast<size_t>(atom.curve)], terms);
        const double narrowest = atom_narrowest_b(in, atom);
        Atom a;
        a.x = atom.x;
        a.y = atom.y;
        a.z = atom.z;
        for (int t = 0; t < n; ++t) {
            const CurveTerm& term = terms[static_cast<size_t>(t)];
            if (level_of_term(s, term.b + narrowest) == level)
                a.terms.push_back(gaussian(in, atom, term, lv));
        }
        for (const Gaussian& g : a.terms)
            for (size_t i = 0; i < 3; ++i)
                a.reach[i] = std::max(a.reach[i], g.reach[i]);
        if (!a.terms.empty())
            out.push_back(std::move(a));
    }
    order_by_place(out);
    return out;
}

// Lanes of a row: points n = first + i + 4 m go to lane i.
constexpr int kLanes = 4;
// A row's start: kLanes values of v, kLanes ratios.
constexpr size_t kStart = 2 * kLanes;

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define XRD_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define XRD_CLONES
#endif

// floor(v) for |v| < 2^51 without a call or a branch: v rounded to the
// nearest integer by adding and taking away 1.5 x 2^52, less one where that
// went up.
[[gnu::always_inline]] inline double floor_of(double v)
{
    constexpr double kShift = 6755399441055744.0;
    const double r = (v + kShift) - kShift;
    return r > v ? r - 1.0 : r;
}

// The rows y = y0 + r / N2 (r < rows) of one plane x for one Gaussian:
// the points n of each where its exponent is within the cut,
//   q(t) = A33 t^2 + 2 b t + c <= L,  t = n / N3 - z,
//   b = A13 u_x + A23 u_y,  c = A11 u_x^2 + A22 u_y^2 + 2 A12 u_x u_y,
// in lo[r] .. hi[r] (lo > hi: none), and for fixed_exp_array the
// exponents -q at its first point, exponents[r], and there -d, d(n) =
// q(n + 1) - q(n), exponents[rows + r]:
//   d = A33 (2 t D + D^2) + 2 b D,  D = 1 / N3.
// Branch-free, so that the loop vectorises.
XRD_CLONES
void plane_rows(const Gaussian& g, double z, int n2, int n3, double ux, double uy0, size_t rows, double cut,
                double* __restrict lo, double* __restrict hi, double* __restrict exponents)
{
    const double a11 = g.a[0], a22 = g.a[1], a33 = g.a[2], a12 = g.a[3], a13 = g.a[4], a23 = g.a[5];
    const double inverse_a33 = 1.0 / a33, dz = 1.0 / n3;
    const int count = static_cast<int>(rows);
    double* __restrict q_out = exponents;
    double* __restrict d_out = exponents + rows;
    for (int r = 0; r < count; ++r) {
        const double uy = uy0 + static_cast<double>(r) / n2;
        const double b = a13 * ux + a23 * uy;
        const double c = a11 * ux * ux + a22 * uy * uy + 2.0 * a12 * ux * uy;
        const double disc = b * b - a33 * (c - cut);
        const bool inside = disc > 0;
        const double root = std::sqrt(inside ? disc : 0.0);
        const double first = -floor_of(-(z + (-b - root) * inverse_a33) * n3);
        const double last = floor_of((z + (-b + root) * inverse_a33) * n3);
        lo[r] = inside ? first : 1.0;
        hi[r] = inside ? last : 0.0;
        const double t = first * dz - z;
        const double q = a33 * t * t + 2.0 * b * t + c;
        const double d = a33 * (2.0 * t * dz + dz * dz) + 2.0 * b * dz;
        q_out[r] = inside ? -q : 0.0;
        d_out[r] = inside ? -d : 0.0;
    }
}

// The lanes' starts from v = e^(-q) and r = e^(-d) at a row's first point
// (values[r], values[rows + r]): with r(n + 1) = r(n) s,
//   v(first + i) = v r^i s^(i (i - 1) / 2)          (i < 4),
//   v(n + 4) / v(n) = r(n)^4 s^6, so at first + i  r^4 s^(4 i + 6),
// into starts[k rows + r], k < 2 kLanes: the lanes' v, then their ratios.
XRD_CLONES
void lane_starts(const Gaussian& g, size_t rows, const double* __restrict values, double* __restrict starts)
{
    const double s1 = g.powers[0], s3 = g.powers[1];
    const double s6 = g.powers[2], s10 = g.powers[3], s14 = g.powers[4], s18 = g.powers[5];
    const int count = static_cast<int>(rows);
    const double* __restrict v = values;
    const double* __restrict r1 = values + rows;
    double* __restrict v0 = starts;
    double* __restrict v1 = starts + rows;
    double* __restrict v2 = starts + 2 * rows;
    double* __restrict v3 = starts + 3 * rows;
    double* __restrict q0 = starts + 4 * rows;
    double* __restrict q1 = starts + 5 * rows;
    double* __restrict q2 = starts + 6 * rows;
    double* __restrict q3 = starts + 7 * rows;
    // The blocks of `starts` and `values` do not overlap.
#pragma GCC ivdep
    for (int r = 0; r < count; ++r) {
        const double r2 = r1[r] * r1[r], r3 = r2 * r1[r], r4 = r2 * r2;
        v0[r] = v[r];
        v1[r] = v[r] * r1[r];
        v2[r] = (v[r] * r2) * s1;
        v3[r] = (v[r] * r3) * s3;
        q0[r] = r4 * s6;
        q1[r] = r4 * s10;
        q2[r] = r4 * s14;
        q3[r] = r4 * s18;
    }
}

typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

XRD_CLONES
void add_row(const Gaussian& g, int64_t count, const double* start, size_t stride, double* out,
             double* out_imaginary)
{
    Lanes lane, ratio;
    for (int i = 0; i < kLanes; ++i) {
        lane[i] = start[static_cast<size_t>(i) * stride];
        ratio[i] = start[static_cast<size_t>(kLanes + i) * stride];
    }
    const double w = g.weight, wi = g.weight_imaginary, step4 = g.step4;
    int64_t m = 0;
    for (; m + kLanes <= count; m += kLanes) {
        Lanes o;
        std::memcpy(&o, out + m, sizeof o);
        o += w * lane;
        std::memcpy(out + m, &o, sizeof o);
        if (out_imaginary) {
            std::memcpy(&o, out_imaginary + m, sizeof o);
            o += wi * lane;
            std::memcpy(out_imaginary + m, &o, sizeof o);
        }
        lane *= ratio;
        ratio *= step4;
    }
    for (int i = 0; m + i < count; ++i) {
        out[m + i] += w * lane[i];
        if (out_imaginary)
            out_imaginary[m + i] += wi * lane[i];
    }
}

// A row buffer added into a row of the grid from index `first` (in
// [0, N3)) on, wrapping.
void add_wrapped(const double* row, int first, int64_t count, int n3, double* grid)
{
    int k = first;
    for (int64_t m = 0; m < count;) {
        const int64_t run = std::min<int64_t>(count - m, n3 - k);
        for (int64_t i = 0; i < run; ++i)
            grid[k + i] += row[m + i];
        m += run;
        k = 0;
    }
}

// The grids a thread fills, and its scratch: per term and row of a
// plane the points' range, its start's exponents and values, and the lanes' starts.
struct Planes {
    double* real = nullptr;
    double* imaginary = nullptr;
    std::vector<double> lo, hi, exponents, values, starts, buffer;
};

// One Gaussian's row n = lo .. hi from its start (stride as add_row's),
// k = lo mod N3: added straight into the grid row at `base` where it does
// not wrap, else through the buffer.
void splat_row(const Gaussian& g, int n3, int64_t count, int k, const double* start, size_t stride, size_t base,
               Planes& p)
{
    const bool imaginary = p.imaginary && g.weight_imaginary != 0.0;
    if (k + count <= n3) {
        add_row(g, count, start, stride, p.real + base + static_cast<size_t>(k),
                imaginary ? p.imaginary + base + static_cast<size_t>(k) : nullptr);
        return;
    }
    p.buffer.assign(2 * static_cast<size_t>(count), 0.0);
    double* re = p.buffer.data();
    double* im = re + count;
    add_row(g, count, start, stride, re, imaginary ? im : nullptr);
    add_wrapped(re, k, count, n3, p.real + base);
    if (imaginary)
        add_wrapped(im, k, count, n3, p.imaginary + base);
}

// The planes of a an atom reaches, unwrapped: i in [first, last].
void plane_span(const Atom& atom, int n1, int64_t& first, int64_t& last)
{
    first = static_cast<int64_t>(std::ceil((atom.x - atom.reach[0]) * n1));
    last = static_cast<int64_t>(std::floor((atom.x + atom.reach[0]) * n1));
}

// Adds one atom's plane i (unwrapped; iw = i mod N1) of the grid, every
// periodic image along b and c included: every row's range and start of
// every term first (the starts' exponentials together), then the rows in
// order of b, each row's terms in order.
void splat_plane(const Atom& atom, const FftLevel& s, int64_t i, int iw, Planes& p)
{
    const int n1 = s.grid[0], n2 = s.grid[1], n3 = s.grid[2];
    const size_t row = 2 * (static_cast<size_t>(n3) / 2 + 1);
    const int64_t jlo = static_cast<int64_t>(std::ceil((atom.y - atom.reach[1]) * n2));
    const int64_t jhi = static_cast<int64_t>(std::floor((atom.y + atom.reach[1]) * n2));
    if (jhi < jlo)
        return;
    // n mod N3 as n - shift, less N3 where that reaches N3 (every n of an
    // atom narrower than the cell lies in [shift, shift + 2 N3)).
    const int64_t nlo = static_cast<int64_t>(std::floor((atom.z - atom.reach[2]) * n3)) - 1;
    const int64_t shift = nlo - wrap(nlo, n3);
    // Rows padded to whole vectors, the padding's results unused.
    const size_t used = static_cast<size_t>(jhi - jlo + 1), rows = (used + 7) & ~size_t{7};
    const size_t terms = atom.terms.size(), all = rows * terms;
    p.lo.resize(all);
    p.hi.resize(all);
    p.exponents.resize(2 * all);
    p.values.resize(2 * all);
    p.starts.resize(kStart * all);
    const double ux = static_cast<double>(i) / n1 - atom.x, uy0 = static_cast<double>(jlo) / n2 - atom.y;
    for (size_t t = 0; t < terms; ++t)
        plane_rows(atom.terms[t], atom.z, n2, n3, ux, uy0, rows, s.cut_exponent, &p.lo[t * rows], &p.hi[t * rows],
                   &p.exponents[2 * t * rows]);
    fixed_exp_array(p.exponents.data(), p.values.data(), 2 * all);
    for (size_t t = 0; t < terms; ++t)
        lane_starts(atom.terms[t], rows, &p.values[2 * t * rows], &p.starts[t * kStart * rows]);
    const size_t plane = static_cast<size_t>(iw) * static_cast<size_t>(n2) * row;
    int jw = wrap(jlo, n2);
    for (size_t r = 0; r < used; ++r, jw = jw + 1 == n2 ? 0 : jw + 1) {
        const size_t base = plane + static_cast<size_t>(jw) * row;
        for (size_t t = 0; t < terms; ++t) {
            const size_t at = t * rows + r;
            if (!(p.lo[at] <= p.hi[at]))
                continue;
            const int64_t lo = static_cast<int64_t>(p.lo[at]);
            int64_t k = lo - shift;
            if (k >= n3)
                k = k < 2 * int64_t{n3} ? k - n3 : wrap(lo, n3);
            splat_row(atom.terms[t], n3, static_cast<int64_t>(p.hi[at]) - lo + 1, static_cast<int>(k),
                      &p.starts[t * kStart * rows + r], rows, base, p);
        }
    }
}

// Each plane's visits: (atom, unwrapped i) for every atom reaching it, in
// the atoms' order, as offsets into one array.
struct PlaneVisits {
    std::vector<size_t> start;  // N1 + 1
    std::vector<std::pair<uint32_t, int64_t>> visits;
};

PlaneVisits plane_visits(const std::vector<Atom>& list, int n1)
{
    PlaneVisits v;
    v.start.assign(static_cast<size_t>(n1) + 1, 0);
    for (const Atom& a : list) {
        int64_t first = 0, last = 0;
        plane_span(a, n1, first, last);
        for (int64_t i = first; i <= last; ++i)
            ++v.start[static_cast<size_t>(wrap(i, n1)) + 1];
    }
    for (size_t i = 0; i < static_cast<size_t>(n1); ++i)
        v.start[i + 1] += v.start[i];
    v.visits.resize(v.start.back());
    std::vector<size_t> at(v.start.begin(), v.start.end() - 1);
    for (size_t j = 0; j < list.size(); ++j) {
        int64_t first = 0, last = 0;
        plane_span(list[j], n1, first, last);
        for (int64_t i = first; i <= last; ++i)
            v.visits[at[static_cast<size_t>(wrap(i, n1))]++] = {static_cast<uint32_t>(j), i};
    }
    return v;
}

}  // namespace

// A plane at a time, so that it stays in the cache while every atom
// reaching it adds its rows.
void sample_level_density(const EngineInput& in, const FftSampling& sampling, int level, int threads, double* real,
                          double* imaginary, const std::atomic<bool>& stop)
{
    const FftLevel& s = sampling.levels[static_cast<size_t>(level)];
    const std::vector<Atom> list = level_atoms(in, sampling, level);
    const int n1 = s.grid[0];
    const PlaneVisits visits = plane_visits(list, n1);
    const int parts = std::clamp(threads, 1, n1);
    auto work = [&](int part) {
        Planes p;
        p.real = real;
        p.imaginary = imaginary;
        const int i0 = static_cast<int>(int64_t{n1} * part / parts);
        const int i1 = static_cast<int>(int64_t{n1} * (part + 1) / parts);
        for (int iw = i0; iw < i1; ++iw) {
            if (stop.load(std::memory_order_relaxed))
                return;
            for (size_t v = visits.start[static_cast<size_t>(iw)]; v < visits.start[static_cast<size_t>(iw) + 1]; ++v)
                splat_plane(list[visits.visits[v].first], s, visits.visits[v].second, iw, p);
        }
    };
    std::vector<std::thread> helpers;
    for (int p = 1; p < parts; ++p)
        helpers.emplace_back(work, p);
    work(0);
    for (std::thread& t : helpers)
        t.join();
}
