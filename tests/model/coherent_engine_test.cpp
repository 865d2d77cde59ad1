// The coherent engine against a direct sum over every atom written out here,
// its families of equivalent reflections against the whole sphere, its
// threads and its shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "model/coherent_engine.h"
#include "model/coherent_engine_kernel.h"
#include "model/fixed_math.h"
#include "support/engine_fixtures.h"

namespace {

using Hkl = std::tuple<int, int, int>;

constexpr double kTwoPi = 6.283185307179586476925;

EngineInput cell_input(double a, double b, double c, double alpha, double beta, double gamma, double lambda)
{
    EngineInput in;
    in.reciprocal_metric = reciprocal_metric(a, b, c, alpha, beta, gamma);
    in.a = a;
    in.b = b;
    in.c = c;
    in.inverse_d_max = 2.0 / lambda;
    return in;
}

// F(h) over every atom, each term with its own sine and cosine.
std::complex<double> direct_f(const EngineInput& in, int h, int k, int l)
{
    const auto& g = in.reciprocal_metric;
    const double q = g[0] * h * h + g[1] * k * k + g[2] * l * l + 2 * (g[3] * h * k + g[4] * h * l + g[5] * k * l);
    const double s2 = q / 4;
    std::complex<double> f = 0;
    for (const Scatterer& atom : in.atoms) {
        const ScatteringCurve& c = in.curves[static_cast<size_t>(atom.curve)];
        double fs = c.c;
        for (int i = 0; i < 4; ++i)
            fs += c.a[static_cast<size_t>(i)] * std::exp(-c.b[static_cast<size_t>(i)] * s2);
        const std::complex<double> fc(fs + c.f_prime, c.f_double_prime);
        const auto& b = atom.beta;
        const double t = atom.anisotropic
                             ? std::exp(-(b[0] * h * h + b[1] * k * k + b[2] * l * l +
                                          2 * (b[3] * h * k + b[4] * h * l + b[5] * k * l)))
                             : std::exp(-atom.b_iso * s2);
        f += atom.occupancy * t * fc * std::polar(1.0, kTwoPi * (h * atom.x + k * atom.y + l * atom.z));
    }
    return f;
}

// Every (h, k, l) other than (0, 0, 0) within the sphere, by the same test.
std::vector<Hkl> sphere(const EngineInput& in)
{
    std::vector<Hkl> out;
    const auto& g = in.reciprocal_metric;
    const double limit = in.inverse_d_max * in.inverse_d_max;
    const int hm = static_cast<int>(in.a * in.inverse_d_max) + 1, km = static_cast<int>(in.b * in.inverse_d_max) + 1,
              lm = static_cast<int>(in.c * in.inverse_d_max) + 1;
    for (int h = -hm; h <= hm; ++h)
        for (int k = -km; k <= km; ++k)
            for (int l = -lm; l <= lm; ++l) {
                const double q = g[0] * h * h + g[1] * k * k + g[2] * l * l + 2 * (g[3] * h * k + g[4] * h * l + g[5] * k * l);
                if ((h || k || l) && q <= limit)
                    out.emplace_back(h, k, l);
            }
    return out;
}

// A triclinic cell, three curves with dispersion, isotropic, anisotropic
// and undisplaced atoms, partial occupancy.
EngineInput low_symmetry_case()
{
    EngineInput in = cell_input(7.3, 8.1, 6.2, 81.0, 97.5, 104.0, 0.7107);
    in.curves = {curve(1.0, 0.01, 0.002), curve(2.7, -0.3, 0.9), curve(4.1, 0.2, 1.7)};
    in.atoms = random_atoms(17, 23, 3, [](int j, Scatterer& s) {
        s.occupancy = j % 5 == 0 ? 0.5 : 1.0;
        if (j % 3 == 1) {
            s.anisotropic = true;
            s.beta = {0.004 + 0.001 * j / 23, 0.003, 0.005, 0.0004, -0.0003, 0.0002};
        } else if (j % 3 == 2) {
            s.b_iso = 0.4 + 0.05 * j;
        }
    });
    in.friedel = false;
    return in;
}

// Field by field, bit for bit (the records have padding).
void expect_identical(const std::vector<EngineReflection>& a, const std::vector<EngineReflection>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const bool same = a[i].h == b[i].h && a[i].k == b[i].k && a[i].l == b[i].l && a[i].count == b[i].count &&
                          std::memcmp(&a[i].d, &b[i].d, sizeof(double)) == 0 &&
                          std::memcmp(&a[i].f_squared, &b[i].f_squared, sizeof(double)) == 0;
        ASSERT_TRUE(same) << "record " << i;
    }
}

double largest_f_squared(const std::vector<EngineReflection>& r)
{
    double m = 0;
    for (const EngineReflection& x : r)
        m = std::max(m, x.f_squared);
    return m;
}

TEST(CoherentEngine, RecurrenceAgreesWithTheDirectSumOverTheWholeSphere)
{
    const EngineInput in = low_symmetry_case();
    const std::vector<EngineReflection> found = compute_reflections(in);
    // Without Friedel mates joined every reflection stands for itself.
    std::map<Hkl, const EngineReflection*> by_index;
    for (const EngineReflection& r : found) {
        EXPECT_EQ(r.count, 1);
        EXPECT_TRUE(by_index.emplace(Hkl{r.h, r.k, r.l}, &r).second);
    }
    const std::vector<Hkl> all = sphere(in);
    ASSERT_EQ(by_index.size(), all.size());
    const double scale = largest_f_squared(found);
    double worst = 0;
    for (const Hkl& m : all) {
        const auto it = by_index.find(m);
        ASSERT_NE(it, by_index.end());
        const auto [h, k, l] = m;
        const double expected = std::norm(direct_f(in, h, k, l));
        worst = std::max(worst, std::fabs(it->second->f_squared - expected) / scale);
        const auto& g = in.reciprocal_metric;
        EXPECT_DOUBLE_EQ(it->second->d, 1 / std::sqrt(g[0] * h * h + g[1] * k * k + g[2] * l * l +
                                                       2 * (g[3] * h * k + g[4] * h * l + g[5] * k * l)));
    }
    // Far below the thousandths to which |F|^2 is cut.
    EXPECT_LT(worst, 1e-11);
    // Dispersion makes the mates differ somewhere.
    bool differ = false;
    for (const EngineReflection& r : found)
        if (std::fabs(r.f_squared - by_index.at({-r.h, -r.k, -r.l})->f_squared) > 1e-6 * scale)
            differ = true;
    EXPECT_TRUE(differ);
}

TEST(CoherentEngine, FriedelMatesComputedOnceNamedByTheRule)
{
    EngineInput in = low_symmetry_case();
    for (ScatteringCurve& c : in.curves)
        c.f_prime = c.f_double_prime = 0;
    in.friedel = true;
    const std::vector<EngineReflection> found = compute_reflections(in);
    EXPECT_EQ(2 * found.size(), sphere(in).size());
    const double scale = largest_f_squared(found);
    for (const EngineReflection& r : found) {
        EXPECT_EQ(r.count, 2);
        // Of h and -h, the one with fewer negative indices, then the larger h, k, l.
        const int neg = (r.h < 0) + (r.k < 0) + (r.l < 0), mate = (r.h > 0) + (r.k > 0) + (r.l > 0);
        EXPECT_TRUE(neg < mate || (neg == mate && std::make_tuple(r.h, r.k, r.l) > std::make_tuple(-r.h, -r.k, -r.l)))
            << r.h << " " << r.k << " " << r.l;
        EXPECT_NEAR(r.f_squared, std::norm(direct_f(in, -r.h, -r.k, -r.l)), 1e-11 * scale);
    }
}

// Lines as the coherent model forms them: spacing and |F|^2 alike within
// 1e-5, members summed, reflections below 1e-6 of the strongest dropped
// (the absences), each line named by the rule.
struct LineKey {
    double d, f_squared;
    int members;
    Hkl name;
};

std::vector<LineKey> lines_of(std::vector<EngineReflection> r)
{
    const double floor = 1e-6 * largest_f_squared(r);
    std::erase_if(r, [&](const EngineReflection& x) { return x.f_squared < floor; });
    std::sort(r.begin(), r.end(), [](const EngineReflection& a, const EngineReflection& b) {
        return a.d != b.d ? a.d > b.d : a.f_squared > b.f_squared;
    });
    auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-5 * std::fabs(y); };
    auto before = [](const Hkl& a, const Hkl& b) {
        const int na = (std::get<0>(a) < 0) + (std::get<1>(a) < 0) + (std::get<2>(a) < 0);
        const int nb = (std::get<0>(b) < 0) + (std::get<1>(b) < 0) + (std::get<2>(b) < 0);
        return na != nb ? na < nb : a > b;
    };
    std::vector<LineKey> lines;
    for (size_t i = 0; i < r.size();) {
        size_t end = i;
        while (end < r.size() && close(r[end].d, r[i].d))
            ++end;
        std::vector<EngineReflection> same(r.begin() + static_cast<long>(i), r.begin() + static_cast<long>(end));
        std::sort(same.begin(), same.end(), [](auto& a, auto& b) { return a.f_squared > b.f_squared; });
        for (size_t j = 0; j < same.size();) {
            LineKey line{same[j].d, same[j].f_squared, 0, {same[j].h, same[j].k, same[j].l}};
            size_t stop = j;
            for (; stop < same.size() && close(same[stop].f_squared, same[j].f_squared); ++stop) {
                line.members += same[stop].count;
                const Hkl m{same[stop].h, same[stop].k, same[stop].l};
                if (before(m, line.name))
                    line.name = m;
            }
            lines.push_back(line);
            j = stop;
        }
        i = end;
    }
    return lines;
}

void expect_same_lines(const std::vector<LineKey>& got, const std::vector<LineKey>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].d, want[i].d, 1e-12 * want[i].d) << i;
        EXPECT_NEAR(got[i].f_squared, want[i].f_squared, 1e-9 * want[i].f_squared) << i;
        EXPECT_EQ(got[i].members, want[i].members) << i;
        EXPECT_EQ(got[i].name, want[i].name) << i;
    }
}

// The atoms of a site under a list of operations x' = R x + t.
struct Operation {
    int r[3][3];
    double t[3];
};

void add_orbit(EngineInput& in, const std::vector<Operation>& ops, int curve, double x, double y, double z, double b_iso)
{
    for (const Operation& op : ops) {
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = op.r[i][0] * x + op.r[i][1] * y + op.r[i][2] * z + op.t[i];
        Scatterer s;
        s.curve = curve;
        s.x = p[0] - std::floor(p[0]);
        s.y = p[1] - std::floor(p[1]);
        s.z = p[2] - std::floor(p[2]);
        s.b_iso = b_iso;
        const bool repeated = std::any_of(in.atoms.begin(), in.atoms.end(), [&](const Scatterer& a) {
            auto same = [](double u, double v) { return std::fabs(u - v - std::nearbyint(u - v)) < 1e-9; };
            return same(a.x, s.x) && same(a.y, s.y) && same(a.z, s.z);
        });
        if (!repeated)
            in.atoms.push_back(s);
    }
}

TEST(CoherentEngine, CubicAsymmetricUnitGivesTheLinesOfTheWholeSphere)
{
    // Rock salt in Fm-3m, Mo radiation: Na at 4a, Cl at 4b, with the face
    // centring; the lines by spacing, |F|^2, summed members and name.
    EngineInput in = cell_input(5.64, 5.64, 5.64, 90, 90, 90, 0.7107);
    in.curves = {curve(1.0, 0, 0), curve(1.6, 0, 0)};
    const std::vector<Operation> f_centring = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}},
                                               {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0.5, 0.5}},
                                               {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5, 0, 0.5}},
                                               {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5, 0.5, 0}}};
    add_orbit(in, f_centring, 0, 0, 0, 0, 0.8);
    add_orbit(in, f_centring, 1, 0.5, 0.5, 0.5, 1.1);
    ASSERT_EQ(in.atoms.size(), 8u);
    const std::vector<LineKey> whole = lines_of(compute_reflections(in));
    in.hall_symbol = "-F 4 2 3";
    const std::vector<EngineReflection> asu = compute_reflections(in);
    // Far fewer than the sphere's 1/2 (48 and the centring's 4 less the
    // small families on the mirrors), the absent ones not returned.
    EXPECT_LT(asu.size() * 80, sphere(in).size());
    for (const EngineReflection& r : asu)
        EXPECT_TRUE((r.h + r.k) % 2 == 0 && (r.k + r.l) % 2 == 0) << r.h << r.k << r.l;
    expect_same_lines(lines_of(asu), whole);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].members, 8);  // 111
    EXPECT_EQ(whole[0].name, (Hkl{1, 1, 1}));
}

TEST(CoherentEngine, PolarGroupWithDispersionKeepsBothHalvesOfEachLaueFamily)
{
    // P 1 21 1 (a polar, acentric group): with dispersion h k l and -h -k -l
    // differ, so a family is the point group's orbit, two per Laue family.
    EngineInput in = cell_input(6.1, 7.4, 5.3, 90, 103.0, 90, 1.5406);
    in.curves = {curve(1.0, 0.02, 0.03), curve(3.0, -0.5, 2.5)};
    const std::vector<Operation> p21 = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}},
                                        {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 0.5, 0}}};
    add_orbit(in, p21, 0, 0.13, 0.27, 0.61, 0.5);
    add_orbit(in, p21, 0, 0.71, 0.05, 0.19, 0.9);
    add_orbit(in, p21, 1, 0.38, 0.83, 0.44, 0.7);
    in.friedel = false;
    const std::vector<EngineReflection> full = compute_reflections(in);
    in.hall_symbol = "P 2yb";
    const std::vector<EngineReflection> asu = compute_reflections(in);
    EXPECT_LT(static_cast<double>(asu.size()), 0.52 * static_cast<double>(full.size()));
    expect_same_lines(lines_of(asu), lines_of(full));
    // 0 k 0 with k odd is absent; with dispersion (1 2 3) and (-1 -2 -3) are
    // separate families of two.
    std::map<Hkl, int> counts;
    for (const EngineReflection& r : asu)
        counts[{r.h, r.k, r.l}] = r.count;
    EXPECT_EQ(counts.count({0, 1, 0}), 0u);
    EXPECT_EQ(counts[Hkl(0, 2, 0)], 1);
    EXPECT_EQ(counts[Hkl(1, 2, 3)], 2);   // with (-1 2 -3)
    EXPECT_EQ(counts[Hkl(1, -2, 3)], 2);  // with (-1 -2 -3)
}

TEST(CoherentEngine, ResultsAreTheSameBitForBitForAnyNumberOfThreads)
{
    EngineInput in = low_symmetry_case();
    in.inverse_d_max = 2.0 / 0.5;  // some millions of terms, several units
    in.threads = 1;
    const std::vector<EngineReflection> one = compute_reflections(in);
    for (int threads : {2, 7}) {
        in.threads = threads;
        SCOPED_TRACE(threads);
        expect_identical(compute_reflections(in), one);
    }
}

TEST(CoherentEngine, EveryVectorPathGivesTheSameResultsBitForBit)
{
    // Enough atoms of one curve for whole blocks of lanes and a remainder,
    // rows longer than a tile of l, each path forced in turn, on one thread
    // and on several.
    EngineInput in = low_symmetry_case();
    in.inverse_d_max = 2.0 / 0.45;
    const std::vector<Scatterer> more = random_atoms(5, 37, 1, [](int j, Scatterer& s) { s.b_iso = j % 2 == 0 ? 0.0 : 0.3; });
    in.atoms.insert(in.atoms.end(), more.begin(), more.end());
    in.vector_path = VectorPath::sse2;
    in.threads = 1;
    const std::vector<EngineReflection> reference = compute_reflections(in);
    ASSERT_GT(reference.size(), 10000u);
    int paths = 0;
    for (VectorPath path : {VectorPath::sse2, VectorPath::avx2, VectorPath::avx512, VectorPath::automatic}) {
        if (!vector_path_available(path))
            continue;
        ++paths;
        for (int threads : {1, 5}) {
            SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << ", threads " << threads);
            in.vector_path = path;
            in.threads = threads;
            expect_identical(compute_reflections(in), reference);
        }
    }
    EXPECT_GE(paths, 2);
}

TEST(CoherentEngine, ExponentialsInLanesAreFixedExpBitForBit)
{
    // The displacements' and the curves' exponents over the whole range,
    // small ones (k = 0, either sign), the edges of the lanes' plain range
    // and beyond it (underflow to subnormals and 0, overflow), NaN and
    // infinities mixed into whole lanes with ordinary values.
    std::vector<double> x = {0.0,     -0.0,    1e-300, -1e-300,  0.3,      -0.34657359, 0.34657359, -708.0,
                             709.0,   -708.01, 709.01, -745.13,  -746.5,   709.78,      709.9,      -1000.0,
                             1000.0,  std::nan(""),    std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -1e-17, 5e-324, -60.0, 2.5};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-760.0, 720.0), narrow(-8.0, 1.0);
    for (int i = 0; i < 40000; ++i)
        x.push_back(i % 2 == 0 ? wide(rng) : narrow(rng));
    while (x.size() % kEngineLanes != 0)
        x.push_back(-1.5);
    int paths = 0;
    for (VectorPath path : {VectorPath::sse2, VectorPath::avx2, VectorPath::avx512}) {
        if (!vector_path_available(path))
            continue;
        ++paths;
        std::vector<double> out(x.size(), 7.0);
        exp_lanes(x.data(), out.data(), x.size(), path);
        for (size_t i = 0; i < x.size(); ++i) {
            const double expected = fixed_exp(x[i]);
            ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof expected), 0)
                << "path " << static_cast<int>(path) << ", x = " << x[i] << ": " << out[i] << " against " << expected;
        }
    }
    EXPECT_GE(paths, 1);
}

TEST(CoherentEngine, ShellsArriveInLineOrder)
{
    // Decreasing d, then the larger |F|^2, then the fewest negative indices
    // and the largest h, k, l: the order the powder lines are built in. The
    // cubic cell gives many reflections of one d.
    EngineInput in = cell_input(9.0, 9.0, 9.0, 90, 90, 90, 0.7107);
    in.curves = {curve(1.0, 0, 0), curve(2.0, 0, 0)};
    in.atoms = {Scatterer{0, 0.1, 0.2, 0.3, 1.0, 0.5, false, {}}, Scatterer{1, 0.7, 0.4, 0.05, 1.0, 0.0, false, {}}};
    in.memory_budget = 256 * 1024;
    in.threads = 3;
    auto negatives = [](const EngineReflection& r) { return (r.h < 0) + (r.k < 0) + (r.l < 0); };
    auto before = [&](const EngineReflection& a, const EngineReflection& b) {
        return std::make_tuple(-a.d, -a.f_squared, negatives(a), -a.h, -a.k, -a.l) <
               std::make_tuple(-b.d, -b.f_squared, negatives(b), -b.h, -b.k, -b.l);
    };
    int shells = 0;
    size_t ties = 0;
    compute_reflections_in_shells(in, [&](std::vector<EngineReflection>& shell, double, double) {
        ++shells;
        for (size_t i = 1; i < shell.size(); ++i) {
            ASSERT_TRUE(before(shell[i - 1], shell[i])) << "record " << i << " of shell " << shells;
            ties += shell[i - 1].d == shell[i].d;
        }
    });
    EXPECT_GT(shells, 2);
    EXPECT_GT(ties, 1000u);
}

TEST(CoherentEngine, NoScattererGivesNothingButZeros)
{
    EngineInput in = low_symmetry_case();
    for (Scatterer& s : in.atoms)
        s.occupancy = 0.0;
    in.threads = 2;
    for (const EngineReflection& r : compute_reflections(in))
        ASSERT_EQ(r.f_squared, 0.0) << r.h << " " << r.k << " " << r.l;
    in.atoms.clear();
    for (const EngineReflection& r : compute_reflections(in))
        ASSERT_EQ(r.f_squared, 0.0) << r.h << " " << r.k << " " << r.l;
}

TEST(CoherentEngine, ShellsWithinABudgetHoldTheWholeSphere)
{
    EngineInput in = low_symmetry_case();
    const std::vector<EngineReflection> whole = compute_reflections(in);
    in.memory_budget = 64 * 1024;
    std::vector<EngineReflection> joined;
    int shells = 0;
    double previous_high = 0;
    compute_reflections_in_shells(in, [&](std::vector<EngineReflection>& shell, double low, double high) {
        ++shells;
        EXPECT_EQ(low, previous_high);
        previous_high = high;
        EXPECT_LE(shell.size() * sizeof(EngineReflection), 2u * 64 * 1024);
        for (const EngineReflection& r : shell) {
            EXPECT_GT(1 / r.d, low * (1 - 1e-12));
            EXPECT_LE(1 / r.d, high * (1 + 1e-12));
        }
        joined.insert(joined.end(), shell.begin(), shell.end());
    });
    EXPECT_GT(shells, 3);
    EXPECT_DOUBLE_EQ(previous_high, in.inverse_d_max);
    auto order = [](const EngineReflection& a, const EngineReflection& b) {
        return std::make_tuple(a.h, a.k, a.l) < std::make_tuple(b.h, b.k, b.l);
    };
    std::vector<EngineReflection> sorted_whole = whole;
    std::sort(sorted_whole.begin(), sorted_whole.end(), order);
    std::sort(joined.begin(), joined.end(), order);
    // The same reflections; a row split at a shell's bound starts its
    // recurrence afresh there, so |F|^2 may differ in the last bits.
    ASSERT_EQ(joined.size(), sorted_whole.size());
    const double scale = largest_f_squared(whole);
    for (size_t i = 0; i < joined.size(); ++i) {
        ASSERT_EQ(std::make_tuple(joined[i].h, joined[i].k, joined[i].l, joined[i].count),
                  std::make_tuple(sorted_whole[i].h, sorted_whole[i].k, sorted_whole[i].l, sorted_whole[i].count));
        EXPECT_EQ(joined[i].d, sorted_whole[i].d);
        EXPECT_NEAR(joined[i].f_squared, sorted_whole[i].f_squared, 1e-12 * scale);
    }
}

TEST(CoherentEngine, EstimateAndReachFollowTheSphereVolume)
{
    EngineInput in = cell_input(12.0, 13.0, 9.0, 85.0, 95.0, 100.0, 0.7107);
    const double actual = static_cast<double>(sphere(in).size());
    EXPECT_NEAR(static_cast<double>(estimated_reflections(in)), actual, 0.01 * actual);
    EXPECT_NEAR(inverse_d_for_reflections(in, estimated_reflections(in)), in.inverse_d_max, 1e-6 * in.inverse_d_max);
    EXPECT_NEAR(inverse_d_for_reflections(in, estimated_reflections(in) / 8), in.inverse_d_max / 2, 1e-5 * in.inverse_d_max);
}

TEST(CoherentEngine, ProgressReachesTheWholeAndItsExceptionStopsEveryThread)
{
    EngineInput in = low_symmetry_case();
    in.inverse_d_max = 2.0 / 0.5;
    in.threads = 4;
    int64_t last = -1, whole = 0;
    int calls = 0;
    compute_reflections(in, [&](int64_t done, int64_t total) {
        EXPECT_GE(done, last);
        last = done;
        whole = total;
        ++calls;
    });
    EXPECT_EQ(last, whole);
    EXPECT_GT(calls, 2);
    struct Stopped {};
    int after = 0;
    EXPECT_THROW(compute_reflections(in,
                                     [&](int64_t done, int64_t) {
                                         ++after;
                                         if (done > 0)
                                             throw Stopped{};
                                     }),
                 Stopped);
    EXPECT_EQ(after, 2);
}

TEST(CoherentEngine, NothingForACellThatCannotDiffract)
{
    EngineInput in = cell_input(5, 5, 5, 90, 90, 90, 1.54);
    in.inverse_d_max = std::nan("");
    EXPECT_TRUE(compute_reflections(in).empty());
    in.inverse_d_max = 0;
    EXPECT_TRUE(compute_reflections(in).empty());
    EXPECT_EQ(estimated_reflections(in), 0);
}

}  // namespace

namespace {

// The progress counts reflections computed: its whole is the number of
// records the engine returns (P1: one of each Friedel pair), and it ends there.
TEST(CoherentEngine, ProgressCountsTheReflectionsComputed)
{
    EngineInput in;
    in.reciprocal_metric = {1 / 49.0, 1 / 64.0, 1 / 81.0, 0, 0, 0};
    in.a = 7;
    in.b = 8;
    in.c = 9;
    in.inverse_d_max = 1.2;
    ScatteringCurve carbon;
    carbon.c = 6;
    in.curves = {carbon};
    for (int j = 0; j < 5; ++j) {
        Scatterer s;
        s.x = 0.1 * j;
        s.y = 0.37 * j;
        s.z = 0.05 + 0.2 * j;
        in.atoms.push_back(s);
    }
    int64_t last_done = -1, whole = -1;
    const auto records = compute_reflections(in, [&](int64_t done, int64_t total) {
        EXPECT_GE(done, last_done);
        last_done = done;
        whole = total;
    });
    EXPECT_EQ(whole, static_cast<int64_t>(records.size()));
    EXPECT_EQ(last_done, whole);
}

}  // namespace

namespace {

// An input with nothing that scatters (no atom, or atoms of occupancy 0)
// still has every reflection of the sphere, each of |F|^2 = 0: the same
// records as a crystal of one atom.
TEST(CoherentEngine, NoScattererGivesEveryReflectionWithNothingInIt)
{
    EngineInput one = cell_input(5, 5, 5, 90, 90, 90, 1.54);
    one.curves = {curve(1, 0, 0)};
    one.atoms.push_back(Scatterer{});
    const size_t expected = compute_reflections(one).size();
    ASSERT_GT(expected, 0u);
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "two atoms of occupancy 0" : "no atom");
        EngineInput in = cell_input(5, 5, 5, 90, 90, 90, 1.54);
        in.curves = {curve(1, 0, 0)};
        if (listed)
            for (int j = 0; j < 2; ++j) {
                Scatterer s;
                s.x = 0.25 * j;
                s.occupancy = 0;
                in.atoms.push_back(s);
            }
        const std::vector<EngineReflection> all = compute_reflections(in);
        EXPECT_EQ(all.size(), expected);
        EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const EngineReflection& r) { return r.f_squared == 0; }));
    }
}

}  // namespace
