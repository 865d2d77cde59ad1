// The coherent model: one structure factor over every atom, every reflection
// of any sign, powder lines with their own multiplicities.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "model/bragg.h"
#include "model/cell_geometry.h"
#include "model/coherent.h"
#include "model/reflection_tables.h"
#include "model/structure_factor.h"
#include "support/model_fixtures.h"

namespace {

using Hkl = std::tuple<int, int, int>;

RunState coherent_state(const char* system, LatticeParameters cell)
{
    RunState s;
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    s.crystal_system = system;
    s.cell = cell;
    s.radiation = {1.540562f, 1.54439f};
    s.coherent = true;
    s.capacity = coherent_capacity();
    return s;
}

LatticeParameters cubic(float a) { return {a, a, a, 90, 90, 90}; }

// The lines by their indices.
std::map<Hkl, const Peak*> lines_of(const RunState& s)
{
    std::map<Hkl, const Peak*> out;
    for (int32_t n = 1; n <= peak_number(s); ++n) {
        const Peak& p = s.peaks[static_cast<size_t>(n)];
        out[{p.origin.h, p.origin.k, p.origin.l}] = &p;
    }
    return out;
}

void add_fcc(RunState& s, int16_t z, float dx, float dy, float dz)
{
    add_element(s, z, {{dx, dy, dz}, {dx, dy + .5f, dz + .5f}, {dx + .5f, dy, dz + .5f}, {dx + .5f, dy + .5f, dz}});
}

// The scattering factor of electron count z at spacing d, from the fit
// f = Z p2 + p1 of sin(theta)/lambda = 1/(2d), written out here.
double fit_f(int z, double d)
{
    const double x = 1.0 / (2.0 * d);
    const double p1 = 3.778 * x - 79.19 * x * x - 0.095 + 228 * std::pow(x, 3) - 247 * std::pow(x, 4) + 93 * std::pow(x, 5);
    const double p2 = 1.03741 - 0.685253 * x - 1.480375 * x * x + 2.961014 * std::pow(x, 3) - 1.43368 * std::pow(x, 4);
    return z * p2 + p1;
}

double lp(double two_theta_degrees)
{
    const double t = two_theta_degrees * M_PI / 360.0;
    return (std::cos(2 * t) * std::cos(2 * t) + 1) / (std::sin(t) * std::sin(2 * t));
}

TEST(Coherent, RockSaltHas111WeakAnd200StrongInTheRatioOfTheFormulas)
{
    RunState s = coherent_state("cubic", cubic(5.64f));
    add_fcc(s, 10, 0, 0, 0);    // Na+
    add_fcc(s, 18, .5f, 0, 0);  // Cl-
    compute_coherent_lines(s);
    const auto lines = lines_of(s);
    ASSERT_TRUE(lines.count({1, 1, 1}) && lines.count({2, 0, 0}));
    const Peak& l111 = *lines.at({1, 1, 1});
    const Peak& l200 = *lines.at({2, 0, 0});
    EXPECT_EQ(l111.multiplicity, 8);
    EXPECT_EQ(l200.multiplicity, 6);
    // F(111) = 4 (f_Na - f_Cl), F(200) = 4 (f_Na + f_Cl).
    const double d111 = 5.64 / std::sqrt(3.0), d200 = 5.64 / 2;
    const double f111 = 4 * (fit_f(10, d111) - fit_f(18, d111)), f200 = 4 * (fit_f(10, d200) + fit_f(18, d200));
    const double want = (8 * lp(l111.two_theta_1) * f111 * f111) / (6 * lp(l200.two_theta_1) * f200 * f200);
    EXPECT_NEAR(l111.intensity_1 / l200.intensity_1, want, 1e-4 * want);
    EXPECT_LT(l111.intensity_1, 0.2 * l200.intensity_1);
    EXPECT_EQ(l200.intensity_1, s.max_intensity) << "200 is the strongest line";
}

TEST(Coherent, CaesiumChlorideHas100PresentAndWeakAnd110Strong)
{
    RunState s = coherent_state("cubic", cubic(4.12f));
    add_element(s, 54, {{0, 0, 0}});      // Cs+
    add_element(s, 18, {{.5f, .5f, .5f}});  // Cl-
    compute_coherent_lines(s);
    const auto lines = lines_of(s);
    ASSERT_TRUE(lines.count({1, 0, 0}) && lines.count({1, 1, 0}));
    EXPECT_LT(lines.at({1, 0, 0})->intensity_1, 0.5f * lines.at({1, 1, 0})->intensity_1);
    EXPECT_EQ(lines.at({1, 1, 0})->multiplicity, 12);
}

TEST(Coherent, SystematicAbsences)
{
    struct Case {
        const char* what;
        float a;
        bool (*absent)(int, int, int);
        void (*fill)(RunState&);
    } cases[] = {
        {"silicon: 200 and every h+k+l = 4n+2 absent", 5.431f,
         [](int h, int k, int l) {
             const bool mixed = (h + k) % 2 != 0 || (k + l) % 2 != 0;
             return mixed || (h % 2 == 0 && (h + k + l) % 4 != 0);
         },
         [](RunState& s) {
             add_element(s, 14, {{0, 0, 0}, {0, .5f, .5f}, {.5f, 0, .5f}, {.5f, .5f, 0}, {.25f, .25f, .25f},
                                 {.25f, .75f, .75f}, {.75f, .25f, .75f}, {.75f, .75f, .25f}});
         }},
        {"body-centred iron: h+k+l odd absent", 2.866f, [](int h, int k, int l) { return (h + k + l) % 2 != 0; },
         [](RunState& s) { add_element(s, 26, {{0, 0, 0}, {.5f, .5f, .5f}}); }},
        {"face-centred copper: mixed parity absent", 3.615f,
         [](int h, int k, int l) { return (h + k) % 2 != 0 || (k + l) % 2 != 0; },
         [](RunState& s) { add_fcc(s, 29, 0, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunState s = coherent_state("cubic", cubic(c.a));
        c.fill(s);
        compute_coherent_lines(s);
        ASSERT_GT(peak_number(s), 2);
        for (const auto& [hkl, p] : lines_of(s)) {
            const auto [h, k, l] = hkl;
            EXPECT_FALSE(c.absent(h, k, l)) << h << k << l;
        }
    }
    RunState si = coherent_state("cubic", cubic(5.431f));
    cases[0].fill(si);
    compute_coherent_lines(si);
    const auto lines = lines_of(si);
    EXPECT_FALSE(lines.count({2, 0, 0}));
    EXPECT_TRUE(lines.count({1, 1, 1}));
    EXPECT_TRUE(lines.count({2, 2, 0}));
}

TEST(Coherent, MonoclinicLinesOfBothSignsAtTheirOwnAngles)
{
    // Monoclinic with the angle between a and c of 100 degrees (the
    // dialogue's third angle); atoms in general positions of P2/m-like
    // symmetry so that (h k l) and (-h k l) differ.
    RunState s = coherent_state("monoclinic", {5, 6, 7, 90, 90, 100});
    add_element(s, 8, {{.1f, .2f, .3f}, {-.1f, -.2f, -.3f}, {-.1f, .2f, -.3f}, {.1f, -.2f, .3f}});
    compute_coherent_lines(s);
    const auto lines = lines_of(s);
    ASSERT_TRUE(lines.count({1, 1, 1}) && lines.count({1, 1, -1}));
    EXPECT_NE(lines.at({1, 1, 1})->two_theta_1, lines.at({1, 1, -1})->two_theta_1);
    EXPECT_EQ(lines.at({1, 1, 1})->multiplicity, 4);
    EXPECT_EQ(lines.at({1, 1, -1})->multiplicity, 4);
    ASSERT_TRUE(lines.count({1, 0, 1}) && lines.count({1, 0, -1}));
    EXPECT_EQ(lines.at({1, 0, 1})->multiplicity, 2);
    EXPECT_EQ(lines.at({1, 0, -1})->multiplicity, 2);
    ASSERT_TRUE(lines.count({0, 1, 0}));
    EXPECT_EQ(lines.at({0, 1, 0})->multiplicity, 2);
    // In order of angle, with the sentinel after the last line.
    for (int32_t n = 2; n <= peak_number(s); ++n)
        EXPECT_LE(s.peaks[static_cast<size_t>(n - 1)].two_theta_1, s.peaks[static_cast<size_t>(n)].two_theta_1);
    EXPECT_EQ(s.peaks[static_cast<size_t>(peak_number(s)) + 1].two_theta_1, 180.0f);
}

TEST(Coherent, WithNothingToCrossTheStructureFactorIsTheDefaultOne)
{
    // One element with one atom at the origin: for every row of the table
    // the coherent |F|^2 equals the default F^2 exactly.
    RunState s = coherent_state("triclinic", {5, 6, 7, 80, 95, 105});
    add_element(s, 26, {{0, 0, 0}});
    load_reflection_table(s);
    cell_volume(s);
    int compared = 0;
    for (int16_t i = 1; i <= s.table.row_count; ++i) {
        const ReflectionRow& r = s.table.rows[static_cast<size_t>(i)];
        s.current.h = r.h;
        s.current.k = r.k;
        s.current.l = r.l;
        d_spacing(s);
        if (!diffracts(s.radiation.primary, s.current.d))
            continue;
        bragg_angle(s, s.radiation.primary, s.current.theta_1);
        structure_factor_squared(s);
        EXPECT_EQ(coherent_f_squared(s, r.h, r.k, r.l), s.current.f_squared) << r.h << r.k << r.l;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST(Coherent, NoLineIsLostToACapAndEveryIntensityIsFinite)
{
    // A large cell has far more than 89 lines, low angles included.
    RunState s = coherent_state("orthorhombic", {15, 17, 19, 90, 90, 90});
    add_element(s, 8, {{.1f, .2f, .3f}, {.35f, .8f, .05f}});
    compute_coherent_lines(s);
    EXPECT_GT(peak_number(s), 1000);
    const auto lines = lines_of(s);
    EXPECT_TRUE(lines.count({0, 0, 1}) || lines.count({0, 1, 0}) || lines.count({1, 0, 0}));
    for (int32_t n = 1; n <= peak_number(s); ++n)
        ASSERT_TRUE(std::isfinite(s.peaks[static_cast<size_t>(n)].intensity_1));
}

}  // namespace
