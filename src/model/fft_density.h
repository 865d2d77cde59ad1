// The electron density of one level of the FFT engine's sampling
// (model/fft_sampling.h) on its grid: each term of the level, with its
// atom's displacement and the level's B_extra, a Gaussian
//   w e^(-u' A u),  A = pi^2 M^-1,  M = ((b_i + B_extra) / 4) G* + beta,
//   w = occ a_i sqrt(det A) / (pi^(3/2) N),
// over the fractional offsets u from its atom, at the points where its
// exponent is within the level's cut, periodic images included; the sum
// over the grid of its transform is then a_i e^(-h' M h) e^(2 pi i h.x).
#pragma once

#include <atomic>

#include "model/fft_sampling.h"

// Adds the level's terms to its grids (r2c layout, N3 padded to
// 2 (N3 / 2 + 1); `imaginary` for the weights f'' when the level has two
// densities, else null), each thread its own planes of a, every Gaussian
// in the same order, so that the sums do not depend on the threads. Stops
// early once `stop` is set. Throws std::domain_error for a displacement
// that leaves a Gaussian not positive definite.
void sample_level_density(const EngineInput& in, const FftSampling& sampling, int level, int threads, double* real,
                          double* imaginary, const std::atomic<bool>& stop);
