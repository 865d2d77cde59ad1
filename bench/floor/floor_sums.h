// The arithmetic floor of the coherent direct sum: the least arithmetic any
// program must do to give |F|^2 of every reflection of a P1 crystal, written
// apart from the program's own engine to measure it against.
//
// For every reflection of the half sphere 1/d <= inverse_d_max (Friedel
// pairs once: h > 0, or h = 0 and k > 0, or h = k = 0 and l > 0),
//
//   F(h) = sum_j f_j(s) e^(2 pi i (h x_j + k y_j + l z_j)),
//   f(s) = sum_{i=1..4} a_i e^(-b_i s^2) + c,   s = 1 / (2 d),
//
// with f evaluated once per element for each s of a row (the International
// Tables four-Gaussian curves, Vol. C Table 6.1.1.4; l and -l of a row share
// it, so at most once per reflection per element), and the phases by
// recurrence along l: e^(2 pi i (l + 1) z) = e^(2 pi i l z) e^(2 pi i z), one
// complex multiply per atom per reflection. Only |F|^2 is accumulated: no
// lines, no files, no symmetry, no displacement factors, no dispersion.
//
// The cell's axes are orthogonal (cubic, tetragonal or orthorhombic), so
// 1/d^2 = h^2/a^2 + k^2/b^2 + l^2/c^2. Each row (h, k) is walked from l = 0
// upwards with e^(2 pi i z) and downwards with its conjugate; the starting
// phase e^(2 pi i (h x + k y)) of a row comes from e^(2 pi i k y) stepped
// along k, so that only a few sines and cosines per atom and plane h are
// taken outside the sums.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A four-Gaussian scattering curve.
struct FloorCurve {
    std::array<double, 4> a{}, b{};
    double c = 0;
};

// The curve of C, N, O, S or Fe (International Tables Vol. C, Table
// 6.1.1.4); std::invalid_argument for another symbol.
FloorCurve floor_curve(const std::string& symbol);

// f(s) of a curve at s^2.
double floor_curve_value(const FloorCurve& curve, double s_squared);

struct FloorAtom {
    int curve = 0;  // index into FloorCell::curves
    double x = 0, y = 0, z = 0;  // fractional
};

struct FloorCell {
    double a = 0, b = 0, c = 0;  // angstroms, axes at right angles
    std::vector<FloorCurve> curves;
    std::vector<FloorAtom> atoms;
};

// plain: for each reflection, a loop over the atoms advancing each atom's
// phase in memory (the atoms of one curve summed, then weighed by f).
// blocked: a block of atoms of one curve (a few machine vectors, one atom
// per lane) keeps its phases and steps in registers along a tile of
// successive l, walking up and down l at once, and adds into per-l lane
// sums that are weighed by f once per curve.
enum class FloorMode { plain, blocked };

struct FloorReflection {
    int h = 0, k = 0, l = 0;
    double f_squared = 0;
};

struct FloorResult {
    int64_t reflections = 0;
    double sum_f_squared = 0;  // the checksum
};

// The doubles in one machine vector of the blocked sums.
int floor_vector_width();

// |F|^2 of every reflection of the half sphere; each is also appended to
// `record` when one is given.
FloorResult floor_structure_factors(const FloorCell& cell, double inverse_d_max, FloorMode mode,
                                    std::vector<FloorReflection>* record = nullptr);
