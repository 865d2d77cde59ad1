// The whole-pattern fit's pieces against hand-worked numbers: the
// reciprocal metric and volume of each kind of cell, the Chebyshev terms,
// the agreement figures, the Hill-Howard weight fractions and the
// correlations named from a covariance.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/fit_background.h"
#include "model/fit_cell.h"
#include "model/fit_start.h"
#include "model/fit_statistics.h"

namespace {

constexpr double pi = std::numbers::pi;

TEST(FitCell, SpacingsFromTheReciprocalMetricMatchTheClosedFormulas)
{
    struct Case {
        CrystalCell cell;
        int h, k, l;
        double inverse_d2;  // closed formula of the system
    };
    const double a = 3.2, b = 4.7, c = 5.9, beta = 104.0 * pi / 180;
    const Case cases[] = {
        {{4.0, 4.0, 4.0, 90, 90, 90}, 2, 1, 1, 6.0 / 16.0},
        // hexagonal: 4/3 (h^2 + hk + k^2)/a^2 + l^2/c^2
        {{a, a, c, 90, 90, 120}, 1, 1, 2, 4.0 / 3.0 * 3.0 / (a * a) + 4.0 / (c * c)},
        {{a, a, c, 90, 90, 120}, 2, -1, 1, 4.0 / 3.0 * 3.0 / (a * a) + 1.0 / (c * c)},
        {{a, b, c, 90, 90, 90}, 1, 2, 3, 1 / (a * a) + 4 / (b * b) + 9 / (c * c)},
        // monoclinic (beta between a and c):
        // (h^2/a^2 + k^2 sin^2 b/b^2 + l^2/c^2 - 2hl cos b/(ac)) / sin^2 b
        {{a, b, c, 90, 104, 90}, 1, 1, -2,
         (1 / (a * a) + std::pow(std::sin(beta), 2) / (b * b) + 4 / (c * c) + 4 * std::cos(beta) / (a * c)) /
             std::pow(std::sin(beta), 2)},
    };
    for (const Case& t : cases)
        EXPECT_NEAR(inverse_d_squared(reciprocal_metric(t.cell), t.h, t.k, t.l), t.inverse_d2, 1e-12)
            << t.cell.a << " " << t.cell.angle_ab << " " << t.h << t.k << t.l;
    // V = abc sin(beta) for a monoclinic cell; a^2 c sqrt(3)/2 for a hexagonal one.
    EXPECT_NEAR(cell_volume({a, b, c, 90, 104, 90}), a * b * c * std::sin(beta), 1e-10);
    EXPECT_NEAR(cell_volume({a, a, c, 90, 90, 120}), a * a * c * std::sqrt(3.0) / 2, 1e-10);
    EXPECT_EQ(inverse_d_squared(reciprocal_metric(CrystalCell{1, 1, 1, 60, 60, 180}), 1, 0, 0), 0.0);
}

TEST(FitCell, EachSystemFreesItsOwnQuantitiesAndTiesTheRest)
{
    using D = CellDegree;
    EXPECT_EQ(cell_degrees("cubic", {}), (std::vector<D>{D::a_abc}));
    EXPECT_EQ(cell_degrees("hexagonal", {}), (std::vector<D>{D::a_ab, D::c}));
    EXPECT_EQ(cell_degrees("orthorhombic", {}), (std::vector<D>{D::a, D::b, D::c}));
    EXPECT_EQ(cell_degrees("monoclinic", {5, 6, 7, 90, 101, 90}), (std::vector<D>{D::a, D::b, D::c, D::beta}));
    EXPECT_EQ(cell_degrees("monoclinic", {5, 6, 7, 90, 90, 95}), (std::vector<D>{D::a, D::b, D::c, D::gamma}));
    EXPECT_EQ(cell_degrees("triclinic", {}).size(), 6u);
    CrystalCell cell{3, 3, 5, 90, 90, 120};
    set_cell_degree(cell, D::a_ab, 3.1);
    EXPECT_EQ(cell.b, 3.1);
    EXPECT_EQ(cell.c, 5);
}

TEST(FitBackground, ChebyshevTermsOfTheFirstKind)
{
    // x = 0.5 at the range's three-quarter point: T2 = 2x^2 - 1, T3 = 4x^3 - 3x, T4 = 8x^4 - 8x^2 + 1.
    double t[5];
    chebyshev_terms({10, 90}, 70, 5, t);
    EXPECT_DOUBLE_EQ(t[0], 1);
    EXPECT_DOUBLE_EQ(t[1], 0.5);
    EXPECT_DOUBLE_EQ(t[2], -0.5);
    EXPECT_DOUBLE_EQ(t[3], -1.0);
    EXPECT_DOUBLE_EQ(t[4], -0.5);
    EXPECT_EQ(chebyshev_background({10, 90}, {2, 1, 0, 3}, {10, 90}), (std::vector<double>{2 - 1 - 3, 2 + 1 + 3}));
}

TEST(FitStatistics, AgreementFiguresOverThePointsWithEsd)
{
    // Points: o 100, 400, 900 (esd 10, 20, 30), c 110, 380, 900; the fourth has esd 0 and is left out.
    const Agreement a = agreement({100, 400, 900, 5}, {110, 380, 900, 1e6}, {10, 20, 30, 0}, 1);
    EXPECT_EQ(a.points, 3);
    EXPECT_DOUBLE_EQ(a.chi2, 1 + 1 + 0);
    EXPECT_DOUBLE_EQ(a.rwp, std::sqrt(2.0 / 1400.0));  // sum w o^2 = 100 + 400 + 900
    EXPECT_DOUBLE_EQ(a.rp, 30.0 / 1400.0);
    EXPECT_DOUBLE_EQ(a.rexp, std::sqrt(2.0 / 1400.0));
    EXPECT_DOUBLE_EQ(a.gof, 1.0);
}

TEST(FitStatistics, WeightFractionsFollowScaleTimesZMV)
{
    const std::vector<double> w = weight_fractions({2, 1, 5}, {1, 6, 0});
    EXPECT_DOUBLE_EQ(w[0], 0.25);
    EXPECT_DOUBLE_EQ(w[1], 0.75);
    EXPECT_EQ(w[2], 0.0);
}

// r = C_ij / sqrt(C_ii C_jj): zero and displacement with variances 4 and 9
// and covariance -5.7 give -5.7 / 6 = -0.95; zero and the first background
// term 1.84 / 2 = 0.92; the two background terms (0.99) are one family and
// left out, a held parameter (variance 0) takes no part, and 0.3 / 3 = 0.1
// is below the threshold.
TEST(FitStatistics, StrongCorrelationsNamedStrongestFirst)
{
    const std::vector<std::string> names = {"zero", "displacement", "background T0", "background T1", "held"};
    const std::vector<int> family = {0, 0, 1, 1, 0};
    // clang-format off
    const std::vector<double> c = {
        4.0,  -5.7, 1.84, 0.0,  0.0,
        -5.7, 9.0,  0.3,  0.0,  0.0,
        1.84, 0.3,  1.0,  0.99, 0.5,
        0.0,  0.0,  0.99, 1.0,  0.0,
        0.0,  0.0,  0.5,  0.0,  0.0,
    };
    // clang-format on
    const std::vector<FitCorrelation> r = strong_correlations(c, names, family, 0.9);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, "zero");
    EXPECT_EQ(r[0].second, "displacement");
    EXPECT_NEAR(r[0].r, -0.95, 1e-12);
    EXPECT_EQ(r[1].second, "background T0");
    EXPECT_NEAR(r[1].r, 0.92, 1e-12);
    // A covariance of the wrong size names nothing.
    EXPECT_TRUE(strong_correlations({1.0}, names, family, 0.9).empty());
}

TEST(FitStart, DenseSolveWithPivoting)
{
    // 0 x + 2 y = 4, 3 x + y = 5: x = 1, y = 2 (the first pivot is 0).
    const std::vector<double> x = solve_dense({0, 2, 3, 1}, {4, 5});
    EXPECT_DOUBLE_EQ(x[0], 1);
    EXPECT_DOUBLE_EQ(x[1], 2);
}

}  // namespace
