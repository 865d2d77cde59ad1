#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "model/reflection_loop.h"
#include "model/reflection_tables.h"
#include "support/model_fixtures.h"

namespace {

using Hkl = std::tuple<int16_t, int16_t, int16_t>;

// A loaded run with copper radiation, before the first row.
RunState loop_state(const char* system, LatticeParameters cell, RadiationSource radiation = {1.540562f, 1.54439f})
{
    RunState s;
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    s.crystal_system = system;
    s.cell = cell;
    s.radiation = radiation;
    load_reflection_table(s);
    start_reflection_loop(s);
    return s;
}

LatticeParameters cubic(float a) { return {a, a, a, 90, 90, 90}; }

std::vector<Hkl> peak_origins(const RunState& s)
{
    std::vector<Hkl> out;
    for (int16_t n = 1; n <= static_cast<int16_t>(s.peak_count); ++n)
        out.emplace_back(s.peaks[n].origin.h, s.peaks[n].origin.k, s.peaks[n].origin.l);
    return out;
}

void run_all_rows(RunState& s)
{
    for (int16_t i = 1; i <= s.table.row_count; ++i)
        compute_reflection(s, i);
}

}  // namespace

TEST(ReflectionLoop, AcceptedRowBecomesACompletePeak)
{
    // Sodium at the origin of a cubic cell a = 4, row (111), copper: d =
    // 2.3094011, theta1 = 0.34005767, s = 0.14392..., f = 8.1384773,
    // F^2 = 66.234, LP = 7.6493058, multiplicity 8.
    RunState s = loop_state("cubic", cubic(4));
    add_element(s, 11, {{0, 0, 0}});
    ASSERT_EQ(compute_reflection(s, row_of(s, 1, 1, 1)), 1);
    EXPECT_EQ(s.peak_count, 1.0f);
    EXPECT_EQ(s.current.f_squared, 66.234f);

    const Peak& p = s.peaks[1];
    EXPECT_EQ(p.multiplicity, 8);
    EXPECT_EQ(p.lorentz_polarisation, 7.6493058f);
    EXPECT_EQ(p.intensity_1, 4053.15308f);  // (LP * 8) * F^2
    EXPECT_EQ(p.intensity_2, 2431.89185f);  // I1 * 0.6
    EXPECT_EQ(s.max_intensity, p.intensity_1);
    EXPECT_EQ(p.two_theta_1, 38.9677391f);
    EXPECT_EQ(p.two_theta_2, 39.0684929f);
    EXPECT_TRUE(p.line.empty()) << "the line is the caller's";

    EXPECT_EQ(p.origin.d, 2.3094011f);
    EXPECT_EQ(std::make_tuple(p.origin.h, p.origin.k, p.origin.l), Hkl(1, 1, 1));
    EXPECT_EQ(p.origin.multiplicity, 8);
    EXPECT_EQ(p.origin.lorentz_polarisation, 7.6493058f);
}

TEST(ReflectionLoop, BodyCentredIronKeepsTheDiffractingRowsThatDoNotCancel)
{
    // d = 2.866 / sqrt(h^2+k^2+l^2) diffracts copper K-alpha-1 for
    // h^2+k^2+l^2 <= 13; of these, the rows with h+k+l even survive the
    // cancellation, in table order. Angles and intensities worked through
    // in single precision step by step.
    struct Expected {
        Hkl hkl;
        float two_theta_1, two_theta_2, intensity_1;
    };
    const Expected expected[] = {
        {{1, 1, 2}, 82.3464203f, 82.5956879f, 33845.1875f},
        {{0, 1, 3}, 116.403793f, 116.864548f, 25313.334f},
        {{0, 1, 1}, 44.6786842f, 44.7957153f, 106685.859f},
        {{0, 2, 2}, 98.9606247f, 99.294342f, 12481.9043f},
        {{2, 2, 2}, 137.191864f, 137.92424f, 11785.8535f},
        {{0, 0, 2}, 65.0313568f, 65.2129517f, 16525.2852f},
    };
    RunState s = loop_state("cubic", cubic(2.866f));
    add_element(s, 26, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
    run_all_rows(s);
    ASSERT_EQ(s.peak_count, 6.0f);
    const std::vector<Hkl> origins = peak_origins(s);
    for (int16_t n = 1; n <= 6; ++n) {
        const Expected& e = expected[n - 1];
        const Peak& p = s.peaks[n];
        EXPECT_EQ(origins[static_cast<size_t>(n - 1)], e.hkl) << "peak " << n;
        EXPECT_EQ(p.two_theta_1, e.two_theta_1) << "peak " << n;
        EXPECT_EQ(p.two_theta_2, e.two_theta_2) << "peak " << n;
        EXPECT_EQ(p.intensity_1, e.intensity_1) << "peak " << n;
    }
    EXPECT_EQ(s.max_intensity, 106685.859f);
}

TEST(ReflectionLoop, NoMoreThan89PeaksAndEveryRowStillComputed)
{
    // In a cubic cell a = 20 every one of the 119 rows diffracts and one
    // sodium atom scatters into all of them.
    RunState s = loop_state("cubic", cubic(20));
    add_element(s, 11, {{0, 0, 0}});
    for (int16_t i = 1; i <= s.table.row_count; ++i) {
        const int16_t n = compute_reflection(s, i);
        EXPECT_EQ(n, i <= 89 ? i : 0) << "row " << i;
        // Rows past the capacity are computed all the same.
        const ReflectionRow& r = s.table.rows[i];
        const float expected_d = static_cast<float>(std::sqrt(400.0 / (r.h * r.h + r.k * r.k + r.l * r.l)));
        EXPECT_EQ(s.current.d, expected_d) << "row " << i;
        EXPECT_GT(s.current.f_squared, 0.0f) << "row " << i;
    }
    EXPECT_EQ(s.peak_count, 89.0f);
    for (int16_t n = 1; n <= 89; ++n)
        EXPECT_EQ(peak_origins(s)[static_cast<size_t>(n - 1)],
                  Hkl(s.table.rows[n].h, s.table.rows[n].k, s.table.rows[n].l));
    EXPECT_EQ(s.peaks[90].two_theta_1, 0.0f);
    EXPECT_EQ(s.peaks[90].multiplicity, 0);
}

TEST(ReflectionLoop, RowWithNoRealSpacingGivesNoPeak)
{
    // Three angles of 170 degrees make no cell: no row has a spacing, every
    // row is rejected, and the structure-factor sum is still formed.
    RunState s = loop_state("triclinic", {5, 6, 7, 170, 170, 170});
    s.peak_count = 7;  // the loop's start clears what came before
    s.max_intensity = 3;
    start_reflection_loop(s);
    add_element(s, 11, {{0, 0, 0}});
    for (int16_t i = 1; i <= s.table.row_count; ++i) {
        EXPECT_EQ(compute_reflection(s, i), 0) << "row " << i;
        EXPECT_GT(s.current.f_squared, 0.0f) << "row " << i;
    }
    EXPECT_EQ(s.peak_count, 0.0f);
    EXPECT_EQ(s.max_intensity, 0.0f);
    EXPECT_EQ(s.peaks[1].multiplicity, 0);
}

TEST(ReflectionLoop, GrazingPrimaryWavelengthDoesNotDiffract)
{
    // Row (001) of a cubic cell a = 0.75 has d = 0.75: with K-alpha-1 = 1.5
    // the wavelength is exactly 2d.
    RunState s = loop_state("cubic", cubic(0.75f), {1.5f, 1.4f});
    add_element(s, 11, {{0, 0, 0}});
    s.current.theta_1 = 0.125f;
    EXPECT_EQ(compute_reflection(s, row_of(s, 0, 0, 1)), 0);
    EXPECT_EQ(s.current.theta_1, 0.125f) << "no angle at a zero divisor";
    EXPECT_GT(s.current.f_squared, 0.0f);
    EXPECT_EQ(s.peak_count, 0.0f);
    EXPECT_EQ(s.peaks[1].two_theta_1, 0.0f);

    // A hair shorter, it diffracts at nearly 180 degrees.
    s.radiation.primary = 1.4999999f;
    EXPECT_EQ(compute_reflection(s, row_of(s, 0, 0, 1)), 1);
    EXPECT_GT(s.peaks[1].two_theta_1, 179.0f);
}

TEST(ReflectionLoop, SecondaryWavelengthThatDoesNotDiffractTakesThePrimaryAngle)
{
    // Row (001) of a cubic cell a = 0.78: 2d = 1.56. K-alpha-1 = 1.5
    // diffracts; a K-alpha-2 equal to or beyond 2d does not.
    for (float secondary : {1.56f, 1.6f}) {
        RunState s = loop_state("cubic", cubic(0.78f), {1.5f, secondary});
        add_element(s, 11, {{0, 0, 0}});
        s.current.theta_2 = 0.5f;  // what an earlier peak would have left
        ASSERT_EQ(compute_reflection(s, row_of(s, 0, 0, 1)), 1) << secondary;
        EXPECT_EQ(s.current.theta_2, s.current.theta_1) << secondary;
        EXPECT_EQ(s.peaks[1].two_theta_2, s.peaks[1].two_theta_1) << secondary;
        EXPECT_GT(s.peaks[1].two_theta_1, 148.0f) << secondary;  // 2 arcsin(1.5/1.56) = 148.07...
    }
}

// A cell so large, or a wavelength so short, that 2theta comes out as 0 or
// the intensity overflows: such rows give no peak, so that no value that is
// not a finite number reaches the report, the screen or the peak file.
TEST(ReflectionLoop, RowsWhoseIntensityIsNotFiniteGiveNoPeak)
{
    struct Case {
        const char* what;
        LatticeParameters cell;
        RadiationSource radiation;
    } cases[] = {
        {"a = 1e18", cubic(1e18f), {1.540562f, 1.54439f}},
        {"a = 1e30", cubic(1e30f), {1.540562f, 1.54439f}},
        {"wavelength 1e-20", cubic(5), {1e-20f, 1e-20f}},
        {"wavelength 1e-18", cubic(5), {1e-18f, 1e-18f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunState s = loop_state("cubic", c.cell, c.radiation);
        add_element(s, 26, {{0, 0, 0}});
        run_all_rows(s);
        EXPECT_TRUE(std::isfinite(s.max_intensity));
        for (int16_t n = 1; n <= static_cast<int16_t>(s.peak_count); ++n) {
            EXPECT_TRUE(std::isfinite(s.peaks[n].intensity_1)) << n;
            EXPECT_TRUE(std::isfinite(s.peaks[n].intensity_2)) << n;
            EXPECT_TRUE(std::isfinite(s.peaks[n].lorentz_polarisation)) << n;
            EXPECT_GT(s.peaks[n].intensity_1, 0.0f) << n;
        }
        // No entry beyond the count was left half filled by a dropped row.
        EXPECT_EQ(s.peaks[static_cast<size_t>(s.peak_count) + 1].line, "");
        EXPECT_EQ(s.peaks[static_cast<size_t>(s.peak_count) + 1].intensity_1, 0.0f);
    }
}
