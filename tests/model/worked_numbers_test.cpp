// Worked figures of the diffraction model for small cells, each recomputed
// through the model's own operations from a fresh run state.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/bragg.h"
#include "model/cell_geometry.h"
#include "model/intensity.h"
#include "model/reflection_loop.h"
#include "model/reflection_tables.h"
#include "model/structure_factor.h"
#include "support/model_fixtures.h"

namespace {

constexpr float kCopper1 = 1.540562f;
constexpr float kCopper2 = 1.54439f;

RunState model_state(const char* system, LatticeParameters cell)
{
    RunState s;
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    s.crystal_system = system;
    s.cell = cell;
    s.radiation = {kCopper1, kCopper2};
    load_reflection_table(s);
    start_reflection_loop(s);
    return s;
}

LatticeParameters cell(float a, float b, float c, float alpha = 90, float beta = 90, float gamma = 90)
{
    return {a, b, c, alpha, beta, gamma};
}

float spacing(const char* system, LatticeParameters p, int16_t h, int16_t k, int16_t l)
{
    RunState s = model_state(system, p);
    s.current.h = h;
    s.current.k = k;
    s.current.l = l;
    d_spacing(s);
    return s.current.d;
}

// The peak made of row (h,k,l) of a cubic cell of edge a holding one sodium
// atom at the origin, in copper radiation.
Peak cubic_peak(float a, int16_t h, int16_t k, int16_t l)
{
    RunState s = model_state("cubic", cell(a, a, a));
    add_element(s, 11, {{0, 0, 0}});
    const int16_t n = compute_reflection(s, row_of(s, h, k, l));
    EXPECT_EQ(n, 1);
    return s.peaks[1];
}

// F^2 of row (h,k,l) for body-centred iron, a = 2.866, copper radiation.
float iron_f_squared(int16_t h, int16_t k, int16_t l)
{
    RunState s = model_state("cubic", cell(2.866f, 2.866f, 2.866f));
    add_element(s, 26, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
    compute_reflection(s, row_of(s, h, k, l));
    return s.current.f_squared;
}

float scattering_at(int16_t z, float theta, float wavelength)
{
    RunState s = model_state("cubic", cell(1, 1, 1));
    add_element(s, z, {});
    s.current.theta_1 = theta;
    s.radiation.primary = wavelength;
    scattering_factor(s, 1);
    return s.scattering[1];
}

float lp_at(float theta)
{
    RunState s = model_state("cubic", cell(1, 1, 1));
    s.current.theta_1 = theta;
    lorentz_polarisation(s, 1);
    return s.peaks[1].lorentz_polarisation;
}

int significant_digits(const char* figure)
{
    int digits = 0;
    bool leading = true;
    for (const char* p = figure; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            continue;
        if (leading && *p == '0')
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// A figure of up to seven significant digits is matched by the value rounded
// to seven significant digits; a longer one names the single nearest to it,
// which the value must be exactly.
testing::AssertionResult matches_figure(float value, const char* figure)
{
    if (significant_digits(figure) > 7) {
        const float nearest = std::strtof(figure, nullptr);
        if (value == nearest)
            return testing::AssertionSuccess();
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
        return testing::AssertionFailure() << buf << " is not the single nearest " << figure;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    if (std::strcmp(buf, figure) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << buf << " (rounded to 7 digits) is not " << figure;
}

struct WorkedNumber {
    const char* what;
    float (*compute)();
    const char* figure;
};

const float kPi = static_cast<float>(4.0 * std::atan(1.0));

const WorkedNumber kWorkedNumbers[] = {
    // Cell geometry
    {"cubic a=4 d(111)", [] { return spacing("cubic", cell(4, 4, 4), 1, 1, 1); }, "2.3094011"},
    {"tetragonal a=4 c=6 d(001)", [] { return spacing("tetragonal", cell(4, 4, 6), 0, 0, 1); }, "6"},
    {"tetragonal d(001) ignores b", [] { return spacing("tetragonal", cell(4, 9, 6), 0, 0, 1); }, "6"},
    {"hexagonal a=3 c=5 d(010)", [] { return spacing("hexagonal", cell(3, 3, 5, 90, 90, 120), 0, 1, 0); }, "2.5980761"},
    {"hexagonal a=3 c=5 d(110)", [] { return spacing("hexagonal", cell(3, 3, 5, 90, 90, 120), 1, 1, 0); }, "1.5"},
    {"hexagonal a=3 c=5 d(001)", [] { return spacing("hexagonal", cell(3, 3, 5, 90, 90, 120), 0, 0, 1); }, "5"},
    {"orthorhombic 3,4,5 d(111)", [] { return spacing("orthorhombic", cell(3, 4, 5), 1, 1, 1); }, "2.1636553"},
    {"triclinic 3,4,5 right angles V", [] { return model_state("triclinic", cell(3, 4, 5)).cell_volume; }, "60"},
    {"triclinic 3,4,5 right angles d(111)", [] { return spacing("triclinic", cell(3, 4, 5), 1, 1, 1); }, "2.1636553"},
    {"triclinic 5,6,7 V", [] { return model_state("triclinic", cell(5, 6, 7, 80, 95, 105)).cell_volume; }, "199.566"},
    {"triclinic 5,6,7 d(123)", [] { return spacing("triclinic", cell(5, 6, 7, 80, 95, 105), 1, 2, 3); }, "1.687892"},
    {"triclinic 5,6,7 d(312)", [] { return spacing("triclinic", cell(5, 6, 7, 80, 95, 105), 3, 1, 2); }, "1.341674"},
    // Bragg angles, copper radiation
    {"cubic a=4 (111) theta1",
     [] {
         RunState s = model_state("cubic", cell(4, 4, 4));
         s.current.d = spacing("cubic", cell(4, 4, 4), 1, 1, 1);
         bragg_angle(s, kCopper1, s.current.theta_1);
         return s.current.theta_1;
     },
     "0.34005767"},
    {"cubic a=4 (111) 2theta1", [] { return cubic_peak(4, 1, 1, 1).two_theta_1; }, "38.96774"},
    {"cubic a=4 (111) 2theta2", [] { return cubic_peak(4, 1, 1, 1).two_theta_2; }, "39.06849"},
    {"cubic a=5.431 (111) 2theta1", [] { return cubic_peak(5.431f, 1, 1, 1).two_theta_1; }, "28.441385"},
    // Scattering factor
    {"f at s=0, Z=11", [] { return scattering_at(11, 0.0f, 1.0f); }, "11.31651"},
    {"P1 at s=0.2", [] { return scattering_fit(0.2f).p1; }, "-1.0484401"},
    {"P2 at s=0.2", [] { return scattering_fit(0.2f).p2; }, "0.86253864"},
    // sin(pi/2) / 5 is s = 0.2 as a single
    {"f at s=0.2, Z=11", [] { return scattering_at(11, kPi / 2, 5.0f); }, "8.439485"},
    {"iron (011) F^2", [] { return iron_f_squared(0, 1, 1); }, "1578.111"},
    {"iron (111) F^2", [] { return iron_f_squared(1, 1, 1); }, "0"},
    {"iron (001) F^2", [] { return iron_f_squared(0, 0, 1); }, "0"},
    // Lorentz-polarisation factor
    {"LP at pi/4", [] { return lp_at(kPi / 4); }, "1.4142135"},
    {"LP at 0.34005767", [] { return lp_at(0.34005767f); }, "7.6493058"},
};

}  // namespace

TEST(ModelWorkedNumbers, MatchTheWorkedFigures)
{
    for (const WorkedNumber& w : kWorkedNumbers)
        EXPECT_TRUE(matches_figure(w.compute(), w.figure)) << w.what;
}

TEST(ModelWorkedNumbers, BodyCentredCancellationIsExactlyZero)
{
    // Every cubic row with h+k+l odd cancels between the two iron atoms; the
    // single-precision phases leave a remainder the thousandths floor removes.
    RunState s = model_state("cubic", cell(2.866f, 2.866f, 2.866f));
    add_element(s, 26, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
    for (int16_t i = 1; i <= s.table.row_count; ++i) {
        const ReflectionRow& r = s.table.rows[i];
        compute_reflection(s, i);
        if ((r.h + r.k + r.l) % 2 != 0) {
            EXPECT_EQ(s.current.f_squared, 0.0f) << r.h << r.k << r.l;
        } else {
            EXPECT_GT(s.current.f_squared, 0.0f) << r.h << r.k << r.l;
        }
    }
}
