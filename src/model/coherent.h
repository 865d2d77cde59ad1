// The coherent model (option --coherent): the pattern as the standard
// calculation of the field gives it.
//
// - F = sum over every atom of the cell of f e^(2 pi i (hx + ky + lz)), all
//   elements together; the intensity uses |F|^2, cut down to thousandths.
//   A |F|^2 below 1e-6 of the largest of the run is what a cancelled sum
//   leaves and counts as 0.
// - Every integer (h, k, l) other than (0, 0, 0), of any sign and size, that
//   diffracts with the primary wavelength, with d from the spacing formula
//   of the classified system (so a row of the tables gets the same d).
// - Reflections of the same d and the same |F|^2 (both within 1e-5,
//   relative) form one powder line whose multiplicity is their number,
//   Friedel pairs included; it is named by a member with the fewest negative
//   indices, then the largest h, k, l.
// - The lines in order of the primary angle; lines of the same angle in
//   order of decreasing |F|^2, then of their indices (larger first). No cap
//   on their number.
#pragma once

#include <functional>

#include <cstdint>

#include "state/run_state.h"

// The composition dialogue's limits for the coherent model.
Capacity coherent_capacity();

// At most this many index triples are examined; a larger range (a huge cell
// or a tiny wavelength) is narrowed to it, with a note for standard error.
constexpr int64_t kMaxCoherentTriples = 8'000'000;

// |F|^2 of (h, k, l) over every atom of the cell, cut down to thousandths,
// at the current primary Bragg angle (for the scattering factors).
float coherent_f_squared(RunState& s, int16_t h, int16_t k, int16_t l);

// Fills entries 1 to N of the peak table with the powder lines in angle
// order (angles, indices and multiplicity in origin, LP, intensities,
// 34-character line text), sets the peak count to N and the maximum
// intensity, and writes the sentinel 180 after the last line.
//
// progress, when given, is called from this thread with the work done so
// far and the whole of it (index triples examined, of all to examine) at
// least every few milliseconds; it returns false to stop the computation,
// which then leaves no line.
using CoherentProgress = std::function<bool(int64_t done, int64_t total)>;
void compute_coherent_lines(RunState& s, const CoherentProgress& progress = {});
