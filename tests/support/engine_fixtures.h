// Building blocks for the tests of the coherent engines: a cell's reciprocal
// metric, a scattering curve of the usual shape, seeded random atoms.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "model/coherent_engine.h"

// G* of a cell (lengths in angstroms, angles in degrees) from the inverse of
// the direct metric G.
inline std::array<double, 6> reciprocal_metric(double a, double b, double c, double alpha, double beta,
                                               double gamma)
{
    const double ca = std::cos(alpha * M_PI / 180), cb = std::cos(beta * M_PI / 180), cg = std::cos(gamma * M_PI / 180);
    const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    auto cof = [&](int i, int j) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        return (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    };
    return {cof(0, 0), cof(1, 1), cof(2, 2), cof(0, 1), cof(0, 2), cof(1, 2)};
}

// A four-Gaussian curve of the usual shape scaled to an element's size.
inline ScatteringCurve curve(double scale, double f_prime, double f_double_prime)
{
    ScatteringCurve c;
    c.a = {2.31 * scale, 1.02 * scale, 1.59 * scale, 0.865 * scale};
    c.b = {20.84, 10.21, 0.57, 51.65};
    c.c = 0.216 * scale;
    c.f_prime = f_prime;
    c.f_double_prime = f_double_prime;
    return c;
}

// `count` atoms at seeded random positions: atom j on curve j % curves, its
// x, y and z drawn in turn (std::mt19937 of the seed, uniform on [0, 1));
// dress(j, atom) gives it the rest (occupancy, displacement).
template <class Dress>
std::vector<Scatterer> random_atoms(unsigned seed, int count, int curves, Dress&& dress)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0.0, 1.0);
    std::vector<Scatterer> atoms;
    for (int j = 0; j < count; ++j) {
        Scatterer s;
        s.curve = j % curves;
        s.x = pos(rng);
        s.y = pos(rng);
        s.z = pos(rng);
        dress(j, s);
        atoms.push_back(s);
    }
    return atoms;
}
