// How the FFT engine (model/fft_engine.h) samples the electron density:
// each Gaussian term of an atom's scattering factor on the grid of one
// level, the levels' resolutions a ladder
//   R_l = R / rho^l,  l = 0, 1, ...  (R = inverse_d_max),
// a term on the coarsest level whose resolution it needs: a_i e^(-b s^2)
// with b = b_i plus the displacement's narrowest B has fallen to eps = 1e-4
// of its weight at 1/d = R_t,
//   R_t^2 = 4 ln(1 / eps) / b,
// so that the level's grid (its own B_extra and cut) holds it to
// 1/d <= R_l >= R_t, and beyond, where the level is not read, the term is
// below eps. A wide term (b_i of 20-80 A^2, most of an atom's volume) so
// goes on a grid of (R_t / R)^3 of the finest one's points: each Gaussian
// then takes about the same number of points, whatever its width (Ten
// Eyck's single grid gives a wide one (b / B_extra)^(3/2) times a sharp
// one's). rho, and each level's oversampling, are the ones the estimated
// work finds cheapest.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/coherent_engine.h"

using Sym3 = std::array<double, 6>;  // 11 22 33 12 13 23

double det3(const Sym3& m);
bool positive_definite(const Sym3& m);
Sym3 inverse3(const Sym3& m);
// The exponent of an atom's displacement, h' beta h (b_ij = B G*_ij / 4 when isotropic).
Sym3 displacement_exponent_of(const EngineInput& in, const Scatterer& atom);
// The largest t with h' beta h >= (t / 4) h' G* h for every h: the
// displacement's narrowest direction as a B (at least -1e4).
double narrowest_b(const Sym3& beta, const Sym3& g);

// An atom's narrowest displacement B: b_iso, or narrowest_b of its beta.
double atom_narrowest_b(const EngineInput& in, const Scatterer& atom);

// One Gaussian term of a curve: weight e^(-b s^2).
struct CurveTerm {
    double b = 0, weight = 0, weight_imaginary = 0;
};
// A curve's terms: a_i e^(-b_i s^2) for a_i != 0, then c + f' + i f'' at
// b = 0 when not zero; returns how many.
int curve_terms(const ScatteringCurve& c, std::array<CurveTerm, 5>& out);
// Whether an atom is sampled at all (a curve of the input, occupied).
bool sampled(const EngineInput& in, const Scatterer& atom);

// One level's grid.
struct FftLevel {
    double inverse_d = 0;       // R_l: the level is read for 1/d <= this
    std::array<int, 3> grid{};  // points along a, b, c
    double b_extra = 0;         // square angstroms
    // The cut of each Gaussian: points where its exponent exceeds this are
    // left out (e^(-cut) of its peak).
    double cut_exponent = 0;
    // Densities on the grid: 1 without an imaginary weight (f'') on the level, 2 with.
    int densities = 1;
    int64_t grid_bytes = 0;  // r2c layout, in place
    // Estimated: the Gaussians' points within their cuts and their rows,
    // N log2 N / 2 of the transforms; work as FftSampling::work.
    double points = 0, rows = 0, transform = 0;
    double work = 0;
};

// The sampling chosen for an input.
struct FftSampling {
    // The levels holding any term, finest first.
    std::vector<FftLevel> levels;
    // The ladder: its ratio rho and, for each rung l, the index into levels
    // (-1: no term there).
    double ratio = 2;
    std::vector<int> rungs;
    std::vector<double> rung_inverse_d;
    // The grids of every level, held together.
    int64_t grid_bytes = 0;
    // The levels' points, rows and transforms together.
    double points = 0, rows = 0, transform = 0;
    // Estimated work in point updates: each Gaussian's points within its
    // cut and kRowWork for each row of the grid it touches, and
    // kTransformWork x N log2 N / 2 for each level's transform. For
    // choosing between this engine and the direct sum
    // (model/engine_choice.h).
    double work = 0;
};

// Work units of a row (finding its points, starting its recurrence) and
// of one N log2 N / 2 of a transform, against one point update.
constexpr double kRowWork = 20.0;
constexpr double kTransformWork = 2.0;

// The levels for an input (none when its cell or limit cannot be sampled).
// On each level, with R = R_l and h_max the largest index along an edge
// there, each edge gets N >= 2 sigma h_max points (as products of 2, 3,
// 5), so that the nearest alias of any reflection lies at
// 1/d >= R_a = min (N - h_max) / a >= (2 sigma - 1) R. B_extra makes the
// alias terms of even the level's sharpest Gaussian (b_low, its b plus the
// displacement's narrowest B) fall to eps = 1e-4 of their weight once F is
// multiplied back:
//   B_extra = 4 ln(1 / eps) / (R_a^2 - R^2) - b_low,
// negative when every term of the level is wide already. The cut leaves
// out at most eps of a Gaussian's weight after the factor e^(B_extra R^2 / 4):
//   cut = ln(1 / eps) + max(0, B_extra R^2 / 4) + 2.
// sigma is the one of 1.25, 1.5, 1.75, 2 that costs least on the level: a
// coarse grid suits wide terms, a fine one sharp terms.
FftSampling fft_sampling(const EngineInput& input);

// The index into sampling.levels of a term whose b plus its atom's
// narrowest displacement B is b_low.
int level_of_term(const FftSampling& sampling, double b_low);
