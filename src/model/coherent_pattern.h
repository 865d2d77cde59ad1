// The coherent model (option --coherent) as a function of a crystal and the
// radiation: the powder lines as a crystallographer computes them.
//
// - F(h) = sum over every atom of the cell of occ f(s) T(h) e^(2 pi i h.x),
//   with f the neutral atom's four-Gaussian curve (plus f' + i f'' when
//   dispersion is asked for) and T the displacement factor (when given and
//   asked for); spacings from the reciprocal metric of the cell itself.
// - Every reflection other than (0, 0, 0) that diffracts with the primary
//   wavelength (up to a 2 theta limit when one is asked for), computed in
//   shells of spacing so that memory stays bounded. A |F|^2 below 1e-6 of
//   the largest over the whole sphere is what a cancelled sum leaves and
//   counts as absent.
// - Reflections whose d agree within 1e-5 (relative) are one powder line:
//   multiplicity = their number, intensity LP x the sum of their |F|^2. The
//   line is named by a member of its strongest family (the reflections of
//   the line's largest |F|^2, within 1 %): the fewest negative indices, then
//   the largest h, k, l. Lines that come out at the same 2 theta are one.
// - Lines in order of the primary angle; no cap on their number.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "model/coherent_engine.h"
#include "model/crystal.h"

// Two reflections whose spacings differ by at most this share (relative to
// the larger) are one powder line.
constexpr double kSameSpacing = 1e-5;
// A reflection with |F|^2 below this share of the largest is absent.
constexpr double kAbsentShare = 1e-6;
// The reflections of a line whose |F|^2 is within this share of its largest
// are its strongest family: symmetry equivalents whose |F|^2 differ only by
// coordinates rounded in the file (0.3333 for 1/3).
constexpr double kSameFamily = 1e-2;
struct CoherentSettings {
    bool dispersion = false;  // add f' + i f'' at the primary wavelength
    bool thermal = true;      // apply the displacement factors the crystal gives
    double two_theta_max = 180;  // degrees: the highest angle computed
    // Bytes of reflection records held at once (0: the engine's default).
    int64_t memory_budget = 0;
};

struct PowderLine {
    int16_t h = 0, k = 0, l = 0;  // the member that names the line
    float d = 0;                  // angstroms
    float theta_1 = 0, theta_2 = 0;          // Bragg angles, radians
    float two_theta_1 = 0, two_theta_2 = 0;  // degrees
    int32_t multiplicity = 0;
    float lorentz_polarisation = 0;
    double f_squared = 0;  // the sum of |F|^2 over the members
    float intensity_1 = 0, intensity_2 = 0;
};

struct CoherentPattern {
    // In order of the primary angle; a deque, so that a caller taking them
    // one by one from the front frees their memory as it goes.
    std::deque<PowderLine> lines;
    float max_intensity = 0;
    std::string notes;  // lines for standard error, each ending in a line feed
};

// 1/d^2 = h' G* h: G*11 G*22 G*33 G*12 G*13 G*23 of a cell (lengths in
// angstroms, angles in degrees, alpha <b,c>, beta <a,c>, gamma <a,b>); all
// zero when the angles describe no cell.
std::array<double, 6> reciprocal_metric(const Crystal& crystal);

// The engine's view of the crystal: curves per element, scatterers with
// their displacement exponents b_ij = 2 pi^2 a*_i a*_j U_ij.
EngineInput engine_input(const Crystal& crystal, double wavelength, const CoherentSettings& settings);

CoherentPattern compute_coherent_pattern(const Crystal& crystal, float lambda_1, float lambda_2,
                                         const CoherentSettings& settings, const EngineProgress& progress = {});
