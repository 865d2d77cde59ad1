// The arithmetic floor against a direct sum: on small cells every |F|^2 of
// both modes equals sum_j f_j(s) (cos 2 pi h.x_j + i sin 2 pi h.x_j) taken in
// double precision with std::cos and std::sin, over exactly the reflections
// of the half sphere. Links only the floor, nothing of the program.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <random>
#include <tuple>

#include "floor/floor_sums.h"

namespace {

using Index = std::tuple<int, int, int>;

// |F|^2 of every reflection with 1/d <= r and h > 0, or h = 0 and k > 0, or
// h = k = 0 and l > 0, by the direct sum.
std::map<Index, double> direct_half_sphere(const FloorCell& cell, double r)
{
    std::map<Index, double> out;
    const int top = static_cast<int>(r * std::max({cell.a, cell.b, cell.c})) + 1;
    for (int h = 0; h <= top; ++h)
        for (int k = -top; k <= top; ++k)
            for (int l = -top; l <= top; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0)))
                    continue;
                const double q = h * h / (cell.a * cell.a) + k * k / (cell.b * cell.b) + l * l / (cell.c * cell.c);
                if (q > r * r)
                    continue;
                std::complex<double> f_sum = 0;
                for (const FloorAtom& atom : cell.atoms) {
                    const FloorCurve& curve = cell.curves[static_cast<size_t>(atom.curve)];
                    double f = curve.c;
                    for (size_t i = 0; i < 4; ++i)
                        f += curve.a[i] * std::exp(-curve.b[i] * q / 4);
                    const double angle = 2 * std::numbers::pi * (h * atom.x + k * atom.y + l * atom.z);
                    f_sum += f * std::complex<double>(std::cos(angle), std::sin(angle));
                }
                out[{h, k, l}] = std::norm(f_sum);
            }
    return out;
}

FloorCell random_cell(double a, double b, double c, int atoms, unsigned seed)
{
    FloorCell cell{a, b, c, {floor_curve("C"), floor_curve("N"), floor_curve("O"), floor_curve("Fe")}, {}};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int j = 0; j < atoms; ++j)
        cell.atoms.push_back({j % 4, unit(rng), unit(rng), unit(rng)});
    return cell;
}

void expect_direct_sums(const FloorCell& cell, double r)
{
    const std::map<Index, double> expected = direct_half_sphere(cell, r);
    for (FloorMode mode : {FloorMode::plain, FloorMode::blocked}) {
        SCOPED_TRACE(mode == FloorMode::plain ? "plain" : "blocked");
        std::vector<FloorReflection> record;
        const FloorResult result = floor_structure_factors(cell, r, mode, &record);
        ASSERT_EQ(result.reflections, static_cast<int64_t>(expected.size()));
        ASSERT_EQ(record.size(), expected.size());
        std::map<Index, double> seen;
        double sum = 0;
        for (const FloorReflection& x : record) {
            const Index index{x.h, x.k, x.l};
            ASSERT_TRUE(expected.count(index)) << x.h << " " << x.k << " " << x.l;
            ASSERT_FALSE(seen.count(index)) << "twice: " << x.h << " " << x.k << " " << x.l;
            seen[index] = x.f_squared;
            const double want = expected.at(index);
            EXPECT_NEAR(x.f_squared, want, 1e-9 * want) << x.h << " " << x.k << " " << x.l;
            sum += want;
        }
        EXPECT_NEAR(result.sum_f_squared, sum, 1e-9 * sum);
    }
}

// Cu K-alpha-1: every reflection that diffracts, 1/d <= 2 / lambda.
constexpr double kCopperReach = 2 / 1.540562;

TEST(FloorSums, EqualTheDirectSumOnACubicCell)
{
    // 13 atoms: the four curves' groups padded to whole vectors, a block of
    // several vectors only where the width is small.
    expect_direct_sums(random_cell(7.3, 7.3, 7.3, 13, 1), kCopperReach);
}

TEST(FloorSums, EqualTheDirectSumOnAnOrthorhombicCellWithManyAtoms)
{
    // Unequal axes catch a swapped length; 150 atoms (38 or 37 of each
    // curve) fill a block of four vectors and more at every width; rows of
    // up to 2 x 67 + 1 l at 1/d = 4 span more than one tile of l.
    expect_direct_sums(random_cell(4.1, 5.3, 16.9, 150, 2), 4.0);
}

TEST(FloorSums, OneAtomAtTheOriginGivesItsCurveSquared)
{
    // F = f(s) for a single atom at the origin: |F|^2 = f^2, by hand.
    FloorCell cell{5, 5, 5, {floor_curve("Fe")}, {{0, 0, 0, 0}}};
    std::vector<FloorReflection> record;
    floor_structure_factors(cell, 0.38, FloorMode::blocked, &record);
    // 1/d <= 0.38 in a 5 A cube: h^2 + k^2 + l^2 <= 3.61, so 1, 2 or 3: half
    // of the 6 + 12 + 8 = 26 points other than the origin.
    ASSERT_EQ(record.size(), 13u);
    for (const FloorReflection& x : record) {
        const double s2 = (x.h * x.h + x.k * x.k + x.l * x.l) / 25.0 / 4;
        const double f = floor_curve_value(cell.curves[0], s2);
        EXPECT_NEAR(x.f_squared, f * f, 1e-9 * f * f);
    }
}

}  // namespace
