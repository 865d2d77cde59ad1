// The FFT engine against the direct sum on the same input: the same records
// (indices, counts, spacings), |F|^2 within 1e-4 of the strongest, on one
// level and on several, every reflection of the sphere once, the shells
// and the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "model/coherent_engine.h"
#include "model/fft_engine.h"
#include "support/engine_fixtures.h"

namespace {

using Hkl = std::tuple<int, int, int>;

// A triclinic cell of three elements at Cu K-alpha to 180 degrees: isotropic
// B from 0 up, one anisotropic atom, a half-occupied one; with dispersion
// (f', f'') or without.
EngineInput triclinic(bool dispersion)
{
    EngineInput in;
    in.reciprocal_metric = reciprocal_metric(7.3, 8.1, 6.2, 81.0, 97.5, 104.0);
    in.a = 7.3;
    in.b = 8.1;
    in.c = 6.2;
    in.inverse_d_max = 2.0 / 1.5406;
    const double fp = dispersion ? 1.0 : 0.0;
    in.curves = {curve(1.0, 0.02 * fp, 0.01 * fp), curve(2.7, -0.4 * fp, 1.1 * fp), curve(4.1, -1.2 * fp, 3.6 * fp)};
    in.atoms = random_atoms(26, 19, 3, [](int j, Scatterer& s) {
        s.b_iso = 0.3 * j;
        s.occupancy = j == 4 ? 0.5 : 1.0;
    });
    // b_ij = 2 pi^2 a*_i a*_j U_ij with U of about 0.02, 0.01, 0.03 A^2.
    Scatterer& aniso = in.atoms[7];
    aniso.anisotropic = true;
    aniso.beta = {0.0080, 0.0032, 0.0150, 0.0009, -0.0011, 0.0006};
    in.friedel = !dispersion;
    return in;
}

// A larger triclinic cell of three elements at Mo K-alpha to 180 degrees,
// its curves' wide terms (b of 10-52 A^2) needing a quarter of the finest
// resolution or less: two levels or more. B from 0 up, every fifth atom
// anisotropic, one half-occupied; with dispersion or without.
EngineInput triclinic_at_molybdenum(bool dispersion)
{
    EngineInput in;
    in.reciprocal_metric = reciprocal_metric(12.1, 13.4, 10.7, 78.0, 96.0, 107.0);
    in.a = 12.1;
    in.b = 13.4;
    in.c = 10.7;
    in.inverse_d_max = 2.0 / 0.7093;
    const double fp = dispersion ? 1.0 : 0.0;
    in.curves = {curve(1.0, 0.01 * fp, 0.005 * fp), curve(2.7, -0.2 * fp, 0.6 * fp), curve(4.3, -0.8 * fp, 2.1 * fp)};
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> pos(0.0, 1.0);
    for (int j = 0; j < 40; ++j) {
        Scatterer s;
        s.curve = j % 3;
        s.x = pos(rng);
        s.y = pos(rng);
        s.z = pos(rng);
        s.b_iso = 0.08 * j;
        s.occupancy = j == 9 ? 0.5 : 1.0;
        if (j % 5 == 0) {
            // b_ij = 2 pi^2 a*_i a*_j U_ij, U of about 0.01-0.03 A^2, tilted.
            s.anisotropic = true;
            const double u = 2 * M_PI * M_PI * (0.01 + 0.004 * (j / 5));
            const auto& g = in.reciprocal_metric;
            s.beta = {g[0] * u, g[1] * 1.5 * u, g[2] * 0.8 * u, 0.0004, -0.0003, 0.0002};
        }
        in.atoms.push_back(s);
    }
    in.friedel = !dispersion;
    return in;
}

// Rock salt in its own group, every atom of the cell written out: face
// centring's absences and cubic families of up to 48 members.
EngineInput rock_salt()
{
    EngineInput in;
    const double a = 5.64;
    in.reciprocal_metric = {1 / (a * a), 1 / (a * a), 1 / (a * a), 0, 0, 0};
    in.a = in.b = in.c = a;
    in.inverse_d_max = 2.0 / 1.5406;
    in.curves = {curve(1.1, 0, 0), curve(1.7, 0, 0)};
    in.hall_symbol = "-F 4 2 3";
    const double centring[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (const auto& t : centring)
        for (int e = 0; e < 2; ++e) {
            Scatterer s;
            s.curve = e;
            s.x = t[0] + 0.5 * e;
            s.y = t[1];
            s.z = t[2];
            s.b_iso = e == 0 ? 1.6 : 1.1;
            in.atoms.push_back(s);
        }
    return in;
}

std::map<Hkl, EngineReflection> by_index(const std::vector<EngineReflection>& records)
{
    std::map<Hkl, EngineReflection> out;
    for (const EngineReflection& r : records)
        EXPECT_TRUE(out.emplace(Hkl{r.h, r.k, r.l}, r).second) << r.h << " " << r.k << " " << r.l << " twice";
    return out;
}

// The FFT's records are the direct engine's, their |F|^2 within 1e-4 of the
// strongest.
void expect_same_records(const EngineInput& in)
{
    const std::map<Hkl, EngineReflection> direct = by_index(compute_reflections(in));
    const std::map<Hkl, EngineReflection> fft = by_index(compute_reflections_by_fft(in));
    ASSERT_EQ(fft.size(), direct.size());
    double strongest = 0, worst = 0;
    for (const auto& [m, r] : direct)
        strongest = std::max(strongest, r.f_squared);
    for (const auto& [m, r] : direct) {
        const auto it = fft.find(m);
        ASSERT_NE(it, fft.end()) << std::get<0>(m) << " " << std::get<1>(m) << " " << std::get<2>(m);
        EXPECT_EQ(it->second.count, r.count);
        EXPECT_DOUBLE_EQ(it->second.d, r.d);
        worst = std::max(worst, std::fabs(it->second.f_squared - r.f_squared));
    }
    EXPECT_LE(worst, 1e-4 * strongest);
}

TEST(FftEngine, AgreesWithTheDirectSum)
{
    expect_same_records(triclinic(false));
    expect_same_records(triclinic(true));
    expect_same_records(rock_salt());
}

// The wide terms on coarser grids than the sharp ones (several levels,
// each read only within its own resolution) agree with the direct sum as
// well, with and without dispersion; and the records, read on several
// threads, are the same bit for bit whatever their number.
TEST(FftEngine, LevelsAgreeWithTheDirectSumAndTheThreadsChangeNothing)
{
    for (const bool dispersion : {false, true}) {
        SCOPED_TRACE(dispersion ? "dispersion" : "no dispersion");
        EngineInput in = triclinic_at_molybdenum(dispersion);
        const FftSampling s = fft_sampling(in);
        ASSERT_GE(s.levels.size(), 2u);
        for (size_t l = 1; l < s.levels.size(); ++l)
            EXPECT_LT(s.levels[l].inverse_d, s.levels[l - 1].inverse_d);
        expect_same_records(in);
        in.threads = 1;
        const std::vector<EngineReflection> one = compute_reflections_by_fft(in);
        in.threads = 4;
        const std::vector<EngineReflection> four = compute_reflections_by_fft(in);
        ASSERT_EQ(one.size(), four.size());
        for (size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(std::make_tuple(one[i].h, one[i].k, one[i].l), std::make_tuple(four[i].h, four[i].k, four[i].l));
            EXPECT_EQ(one[i].f_squared, four[i].f_squared);
        }
    }
}

// Every (h, k, l) of the sphere but (0, 0, 0) once: alone with dispersion,
// with its opposite under Friedel's law, counted by hand here.
TEST(FftEngine, EveryReflectionOfTheSphereOnce)
{
    for (const bool dispersion : {true, false}) {
        const EngineInput in = triclinic(dispersion);
        std::map<Hkl, int> seen;
        for (const EngineReflection& r : compute_reflections_by_fft(in)) {
            EXPECT_EQ(r.count, dispersion ? 1 : 2);
            ++seen[{r.h, r.k, r.l}];
            if (!dispersion)
                ++seen[{-r.h, -r.k, -r.l}];
        }
        const auto& g = in.reciprocal_metric;
        const double limit = in.inverse_d_max * in.inverse_d_max;
        size_t inside = 0;
        for (int h = -12; h <= 12; ++h)
            for (int k = -12; k <= 12; ++k)
                for (int l = -12; l <= 12; ++l) {
                    const double q = g[0] * h * h + g[1] * k * k + g[2] * l * l +
                                     2 * (g[3] * h * k + g[4] * h * l + g[5] * k * l);
                    if ((h || k || l) && q <= limit) {
                        ++inside;
                        EXPECT_EQ(seen[Hkl(h, k, l)], 1) << h << " " << k << " " << l;
                    }
                }
        EXPECT_EQ(seen.size(), inside);
    }
}

// Dispersion makes |F(h)|^2 and |F(-h)|^2 differ, as the direct sum has them.
TEST(FftEngine, DispersionSeparatesFriedelMates)
{
    const std::map<Hkl, EngineReflection> fft = by_index(compute_reflections_by_fft(triclinic(true)));
    double strongest = 0, largest_gap = 0;
    for (const auto& [m, r] : fft) {
        strongest = std::max(strongest, r.f_squared);
        const auto& mate = fft.at({-r.h, -r.k, -r.l});
        largest_gap = std::max(largest_gap, std::fabs(r.f_squared - mate.f_squared));
    }
    EXPECT_GT(largest_gap, 1e-3 * strongest);
}

// Shells within a small budget, from the largest d down, make the whole; the
// results do not depend on the threads, bit for bit.
TEST(FftEngine, ShellsAndThreads)
{
    EngineInput in = triclinic(true);
    in.threads = 1;
    const std::vector<EngineReflection> whole = compute_reflections_by_fft(in);
    in.threads = 3;
    in.memory_budget = 16 << 10;
    std::vector<EngineReflection> joined;
    int shells = 0;
    double previous_high = 0;
    compute_reflections_by_fft_in_shells(in, [&](std::vector<EngineReflection>& shell, double low, double high) {
        ++shells;
        EXPECT_DOUBLE_EQ(low, previous_high);
        EXPECT_LE(shell.size() * sizeof(EngineReflection), size_t{16 << 10});
        for (const EngineReflection& r : shell) {
            EXPECT_GT(1 / r.d, low);
            EXPECT_LE(1 / r.d, high * (1 + 1e-12));
        }
        previous_high = high;
        joined.insert(joined.end(), shell.begin(), shell.end());
    });
    EXPECT_GT(shells, 2);
    ASSERT_EQ(joined.size(), whole.size());
    auto key = [](const EngineReflection& r) { return std::make_tuple(r.h, r.k, r.l); };
    auto order = [&](const EngineReflection& x, const EngineReflection& y) { return key(x) < key(y); };
    std::vector<EngineReflection> a = whole, b = joined;
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(key(a[i]), key(b[i]));
        EXPECT_EQ(a[i].f_squared, b[i].f_squared);
    }
}

// A displacement negative along c, as a refinement may leave one: B_extra
// widens so that the sharpened Gaussian is still sampled finely enough.
TEST(FftEngine, NegativeDisplacementAgreesAsWell)
{
    EngineInput in = triclinic(false);
    in.atoms[3].anisotropic = true;
    in.atoms[3].beta = {0.01, 0.008, -0.004, 0, 0, 0};
    in.atoms[5].b_iso = -0.8;
    expect_same_records(in);
}

}  // namespace
