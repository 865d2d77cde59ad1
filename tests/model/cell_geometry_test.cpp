#include <gtest/gtest.h>

#include <cmath>

#include "model/cell_geometry.h"
#include "model/reflection_tables.h"

namespace {

RunState cell_state(const char* system, LatticeParameters cell)
{
    RunState s;
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    s.crystal_system = system;
    s.cell = cell;
    load_reflection_table(s);
    cell_volume(s);
    return s;
}

float spacing_of(RunState& s, int16_t h, int16_t k, int16_t l)
{
    s.current.h = h;
    s.current.k = k;
    s.current.l = l;
    d_spacing(s);
    return s.current.d;
}

}  // namespace

// The monoclinic angle is gamma: it changes the spacing of rows with an h*l
// term, while alpha and beta, 90 in every monoclinic cell, are never read.
TEST(CellGeometry, MonoclinicSpacingFollowsGamma)
{
    struct Case {
        int16_t h, k, l;
        float d;  // nearest single to sqrt(sin^2 g / (h^2/a^2 + l^2/c^2 + k^2 sin^2 g/b^2 - 2hl cos g/(ac)))
    };
    // a=3, b=4, c=5, gamma=100
    const Case cases[] = {{1, 1, 1, 2.0320239f}, {1, 0, 1, 2.3591053f}};
    for (const Case& c : cases) {
        RunState s = cell_state("monoclinic", {3, 4, 5, 90, 90, 100});
        EXPECT_EQ(spacing_of(s, c.h, c.k, c.l), c.d) << c.h << c.k << c.l;
        s.cell.beta = 70;  // not the monoclinic angle
        s.cell.alpha = 60;
        EXPECT_EQ(spacing_of(s, c.h, c.k, c.l), c.d) << c.h << c.k << c.l;
    }
    // The orthorhombic spacing of (1,0,1) in the same lengths is 2.5724788.
    RunState s = cell_state("monoclinic", {3, 4, 5, 90, 90, 100});
    EXPECT_NE(spacing_of(s, 1, 0, 1), 2.5724788f);
}

// With right angles the monoclinic and triclinic formulas reduce to the
// orthorhombic one, row for row, up to the rounding of the angle functions.
TEST(CellGeometry, RightAngledCellGivesOrthorhombicSpacingInEveryFormula)
{
    const LatticeParameters cell{3, 4, 5, 90, 90, 90};
    RunState ortho = cell_state("orthorhombic", cell);
    RunState mono = cell_state("monoclinic", cell);
    RunState tri = cell_state("triclinic", cell);
    EXPECT_EQ(tri.cell_volume, 60.0f);
    for (int16_t i = 1; i <= ortho.table.row_count; ++i) {
        const ReflectionRow& r = ortho.table.rows[i];
        const float d = spacing_of(ortho, r.h, r.k, r.l);
        EXPECT_FLOAT_EQ(spacing_of(mono, r.h, r.k, r.l), d) << r.h << r.k << r.l;
        EXPECT_FLOAT_EQ(spacing_of(tri, r.h, r.k, r.l), d) << r.h << r.k << r.l;
    }
}

// The six coefficients of the triclinic quadratic form, each stored as a
// single, are formed afresh for every row.
TEST(CellGeometry, TriclinicCoefficientsAreStoredForEachRow)
{
    RunState s = cell_state("triclinic", {5, 6, 7, 80, 95, 105});
    for (int pass = 0; pass < 2; ++pass) {
        s.triclinic = {};
        spacing_of(s, pass == 0 ? 1 : 3, 2, 3);
        const TriclinicCoefficients& t = s.triclinic;
        EXPECT_EQ(t.s11, 1710.80896f);   // b^2 c^2 sin^2 alpha
        EXPECT_EQ(t.s22, 1215.69470f);   // a^2 c^2 sin^2 beta
        EXPECT_EQ(t.s33, 839.711426f);   // b^2 a^2 sin^2 gamma
        EXPECT_EQ(t.s12, 358.216431f);   // c^2 (cos a cos b - cos g) a b
        EXPECT_EQ(t.s23, -158.645081f);  // a^2 (cos g cos b - cos a) c b
        EXPECT_EQ(t.s13, 53.1875420f);   // b^2 (cos a cos g - cos b) a c
    }
}

TEST(CellGeometry, ImpossibleAngleTripleHasNoVolumeAndNoSpacing)
{
    // Three angles of 170 degrees cannot meet at a corner.
    RunState s = cell_state("triclinic", {5, 6, 7, 170, 170, 170});
    EXPECT_TRUE(std::isnan(s.cell_volume));
    EXPECT_TRUE(std::isnan(spacing_of(s, 1, 1, 1)));
}

TEST(CellGeometry, HexagonalFactorIsFourThirdsInSinglePrecision)
{
    // a = 3, c = 5, row (121): sqrt(1 / (1.33333337 * 7 / 9 + 1 / 25)) is
    // 0.96357310 as a single; with an exact 4/3 it would be 0.96357316.
    RunState s = cell_state("hexagonal", {3, 3, 5, 90, 90, 120});
    EXPECT_EQ(spacing_of(s, 1, 2, 1), 0.96357310f);
}

TEST(CellGeometry, NegativeLengthEntersOnlyThroughItsSquare)
{
    RunState neg = cell_state("cubic", {-2, -2, -2, 90, 90, 90});
    RunState pos = cell_state("cubic", {2, 2, 2, 90, 90, 90});
    EXPECT_EQ(spacing_of(neg, 1, 1, 0), spacing_of(pos, 1, 1, 0));
}
