// The choice between the direct sum and the FFT, and a large cell's pattern
// by each: the same lines, |F|^2 within 1e-4 of the strongest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "model/coherent_pattern.h"
#include "model/engine_choice.h"

namespace {

constexpr float kMolybdenum = 0.7093f, kCopper1 = 1.540562f, kCopper2 = 1.54439f;

// A cell of seeded random carbon, nitrogen and oxygen atoms, B 1-3 A^2 (as
// bench/fft_engine_bench.cpp measures), or b_low to b_low + 2 b_low.
Crystal random_crystal(CrystalCell cell, int atoms, const std::string& hall = "", double b_low = 1.0)
{
    Crystal k;
    k.cell = cell;
    k.hall_symbol = hall;
    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int j = 0; j < atoms; ++j) {
        CrystalAtom a;
        a.atomic_number = 6 + j % 3;
        a.x = u(rng);
        a.y = u(rng);
        a.z = u(rng);
        a.b_iso = b_low * (1.0 + 2.0 * u(rng));
        k.atoms.push_back(a);
    }
    return k;
}

// On one core unless told.
EngineInput input_of(const Crystal& k, float lambda, double two_theta_max = 180, bool dispersion = false,
                     int threads = 1)
{
    CoherentSettings settings;
    settings.dispersion = dispersion;
    EngineInput in = engine_input(k, lambda, settings);
    in.threads = threads;
    const double theta = two_theta_max / 2 * M_PI / 180;
    in.inverse_d_max = two_theta_max >= 180 ? 2.0 / lambda : 2.0 * std::sin(theta) / lambda;
    return in;
}

// Cases well away from the crossover, from the measured seconds (one core,
// Mo to 180 degrees) in model/engine_choice.h: a 20 A cell of 64 atoms 0.17
// s direct against 0.19 s by FFT; 20 A of 4,096, 2.5 s against 0.50 s; 40
// A of 2,048, 6.4 s against 2.0 s. A
// rock-salt cell of 8 atoms has 1/16 of a 40 A cell's records. A
// protein-sized cell (79 x 79 x 38 A, 8,000 atoms, Cu) has about
//   N = (4/3) pi (2 / 1.5406)^3 237,158 = 2.2e6 reflections;
// in P1, 1.1e6 records of 8,000 atoms: 8.7e9 terms, 10 s direct, against a
// grid of about (2.5 x 103)^2 x (2.5 x 50) = 8e6 points for a protein's
// wide atoms (B 10-30 A^2), about 1.5 s.
TEST(EngineChoice, FallsWhereTheMeasuredCostsSay)
{
    struct Case {
        const char* what;
        Crystal crystal;
        float lambda;
        CoherentEngine expected;
    } cases[] = {
        {"rock salt", random_crystal({5.64, 5.64, 5.64, 90, 90, 90}, 8, "-F 4 2 3"), kCopper1,
         CoherentEngine::direct_sum},
        {"20 A, 64 atoms", random_crystal({20, 20, 20, 90, 90, 90}, 64), kMolybdenum, CoherentEngine::direct_sum},
        {"20 A, 4096 atoms", random_crystal({20, 20, 20, 90, 90, 90}, 4096), kMolybdenum, CoherentEngine::fft},
        {"40 A, 2048 atoms", random_crystal({40, 40, 40, 90, 90, 90}, 2048), kMolybdenum, CoherentEngine::fft},
        {"protein", random_crystal({79, 79, 38, 90, 90, 90}, 8000, "", 10), kCopper1, CoherentEngine::fft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_engine(input_of(c.crystal, c.lambda)), c.expected);
    }
    // On 15 cores the FFT gains about 2.5 times, the direct sum about 7:
    // whole runs measured, the protein-sized P1 cell 0.57 s by FFT against
    // 0.80 s direct, an 80 A cell of 1,024 atoms at Mo (the FFT's on one
    // core, 8.3 s against 12.1 s) 3.15 s by FFT against 1.74 s direct; a
    // 20 A cell of 256 atoms, 0.21 s against 0.15 s on one core (about even
    // by the estimates), keeps the direct sum on any number.
    EXPECT_EQ(choose_engine(input_of(cases[4].crystal, kCopper1, 180, false, 15)), CoherentEngine::fft);
    const Crystal wide = random_crystal({80, 80, 80, 90, 90, 90}, 1024);
    EXPECT_EQ(choose_engine(input_of(wide, kMolybdenum, 180, false, 1)), CoherentEngine::fft);
    EXPECT_EQ(choose_engine(input_of(wide, kMolybdenum, 180, false, 15)), CoherentEngine::direct_sum);
    EXPECT_EQ(choose_engine(input_of(random_crystal({20, 20, 20, 90, 90, 90}, 256), kMolybdenum, 180, false, 15)),
              CoherentEngine::direct_sum);
    // The 40 A cell's records: (4/3) pi (2 / 0.7093)^3 64,000 / 2 = 3.005e6.
    const EngineCost cost = engine_cost(input_of(cases[3].crystal, kMolybdenum));
    EXPECT_NEAR(static_cast<double>(cost.records), 3.005e6, 0.003e6);
    EXPECT_NEAR(cost.direct_terms, 3.005e6 * 2048, 0.003e6 * 2048);
}

// With more atoms in one cell the direct sum grows in proportion, the FFT
// far less: once the FFT is chosen it stays chosen.
TEST(EngineChoice, OnceTheFftThenTheFftForMoreAtoms)
{
    bool fft = false;
    int first = 0;
    for (int atoms = 8; atoms <= 4096; atoms *= 2) {
        const bool now = choose_engine(input_of(random_crystal({30, 30, 30, 90, 90, 90}, atoms), kMolybdenum)) ==
                         CoherentEngine::fft;
        EXPECT_TRUE(now || !fft) << atoms << " atoms";
        if (now && !fft)
            first = atoms;
        fft = fft || now;
    }
    // Measured at 30 A: 1.20 s direct against 0.58 s by FFT at 512 atoms,
    // 0.81 against 0.71 at 256, 0.56 against 0.72 at 64: the estimates with
    // the margin take the FFT from 256 or 512.
    EXPECT_GE(first, 256);
    EXPECT_LE(first, 512);
}

// A 1000 A cell at Mo to 2 theta = 11.7 with dispersion: two grids of about
// (2.5 x 287)^3 / 2 complex values, 720 x 720 x 361 x 16 bytes each =
// 6.0e9 bytes, over the FFT's 4 GiB: the direct sum, however slow.
TEST(EngineChoice, TheFftOnlyWithinItsMemory)
{
    const Crystal k = random_crystal({1000, 1000, 1000, 90, 90, 90}, 64);
    const EngineCost cost = engine_cost(input_of(k, kMolybdenum, 11.7, true));
    EXPECT_GT(cost.fft_bytes, kMaxFftBytes);
    EXPECT_GT(cost.fft_seconds * kFftMargin, 0.0);
    EXPECT_EQ(cost.chosen, CoherentEngine::direct_sum);
    // Without dispersion one grid of 3.0e9 bytes and 512 MiB of records fit.
    EXPECT_LE(engine_cost(input_of(k, kMolybdenum, 11.7)).fft_bytes, kMaxFftBytes);
}

// A triclinic cell of 4,096 atoms at Cu to 2 theta = 90 (about 1e5
// reflections, each line one Friedel pair): by the FFT, as chosen, and by
// the direct sum, the same lines with |F|^2 within 1e-4 of the strongest.
// (On many cores the direct sum would be chosen: each is asked for.)
TEST(EngineChoice, ALargeCellsPatternByFftMatchesTheDirectSum)
{
    const Crystal k = random_crystal({40, 37, 43, 88, 93, 97}, 4096);
    CoherentSettings settings;
    settings.two_theta_max = 90;
    ASSERT_EQ(choose_engine(input_of(k, kCopper1, 90)), CoherentEngine::fft);
    settings.engine = CoherentEngine::fft;
    const PowderPattern by_fft = compute_coherent_pattern(k, kCopper1, kCopper2, settings);
    settings.engine = CoherentEngine::direct_sum;
    const PowderPattern direct = compute_coherent_pattern(k, kCopper1, kCopper2, settings);
    ASSERT_GT(direct.lines.size(), 40000u);
    ASSERT_EQ(by_fft.lines.size(), direct.lines.size());
    double strongest = 0;
    for (const PatternLine& line : direct.lines)
        strongest = std::max(strongest, line.f_squared / line.multiplicity);
    double worst = 0;
    for (size_t i = 0; i < direct.lines.size(); ++i) {
        const PatternLine &a = by_fft.lines[i], &b = direct.lines[i];
        ASSERT_EQ(a.d, b.d) << i;
        ASSERT_EQ(a.multiplicity, b.multiplicity) << i;
        worst = std::max(worst, std::fabs(a.f_squared - b.f_squared) / a.multiplicity);
    }
    EXPECT_LT(worst, 1e-4 * strongest);
    EXPECT_GT(worst, 0.0);  // two engines, not one computed twice
}

}  // namespace
