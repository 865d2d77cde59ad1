// Symmetry images of one site within 0.03 angstroms of each other, across
// the cell's edges too, are one atom; farther apart they are two.
#include "input/coincident_images.h"

#include <gtest/gtest.h>

#include <cmath>

#include "input/cif_structure.h"

namespace {

TEST(CoincidentImages, TheDistanceToleranceDecides)
{
    // A cubic cell of 10 angstroms: 0.0025 of a fraction is 0.025 angstroms.
    const CellMetric cubic = cell_metric(10, 10, 10, 90, 90, 90);
    struct Case {
        Vector3 second;
        size_t kept;
    } cases[] = {
        {{0.1025, 0.2, 0.3}, 1},  // 0.025 angstroms: one atom
        {{0.1035, 0.2, 0.3}, 2},  // 0.035 angstroms: two
        {{0.1, 0.2, 0.3025}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<Vector3> images{{0.1, 0.2, 0.3}, c.second};
        EXPECT_EQ(distinct_images(images, cubic, kCoincidentDistance).size(), c.kept) << c.second[0] << " " << c.second[2];
    }
    // Across the cell's edge: 0.9990 and 0.0005 are 0.015 angstroms apart.
    EXPECT_EQ(distinct_images({{0.999, 0.5, 0.5}, {0.0005, 0.5, 0.5}}, cubic, kCoincidentDistance).size(), 1u);
    // The first of a group is kept.
    const std::vector<size_t> kept = distinct_images({{0.5, 0.5, 0.5}, {0.3, 0.3, 0.3}, {0.5001, 0.5, 0.5}}, cubic, 0.03);
    EXPECT_EQ(kept, (std::vector<size_t>{0, 1}));
}

TEST(CoincidentImages, DistancesAreThoseOfTheObliqueCell)
{
    // Hexagonal a = 3: (1/3, 2/3) and (0.3333, 0.6667) differ by u = 1/30000
    // and -u; |d|^2 = a^2 (u^2 + u^2 + u^2) at 120 degrees, |d| = 3 sqrt(3) u.
    const CellMetric hex = cell_metric(3, 3, 5, 90, 90, 120);
    EXPECT_NEAR(periodic_distance(hex, {1.0 / 3, 2.0 / 3, 0}, {0.3333, 0.6667, 0}), 3 * std::sqrt(3.0) / 30000, 1e-9);
    // (0, 0) and (0.99, 0.99) are neighbours through the corner: the
    // difference (0.01, 0.01) at 120 degrees is 0.03 angstroms long.
    EXPECT_NEAR(periodic_distance(hex, {0, 0, 0}, {0.99, 0.99, 0}), 0.03, 1e-9);
    // A strongly oblique cell: the nearest image is not the rounded difference.
    const CellMetric oblique = cell_metric(10, 10, 10, 90, 90, 30);
    const double d = periodic_distance(oblique, {0, 0, 0}, {0.5, 0.5, 0});
    EXPECT_LE(d, std::sqrt(0.25 * 200 - 2 * 0.25 * 100 * std::cos(30 * M_PI / 180)) + 1e-9);
}

}  // namespace
