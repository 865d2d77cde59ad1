// Structure factors by fast Fourier transform of the electron density
// (Ten Eyck 1977, Acta Cryst. A33, 486; Sayre 1951, Acta Cryst. 4, 362),
// for cells whose atoms are too many for the direct sum. Each term of an
// atom's scattering factor, a_i e^(-b_i s^2) and the constant c + f' + i f''
// (b = 0), with its displacement and an extra B_extra, is a Gaussian of the
// density:
//   rho(r) = sum_j occ_j sum_i a_i (4 pi / b_t)^(3/2) e^(-4 pi^2 r^2 / b_t),  b_t = b_i + B_j + B_extra,
// (an anisotropic displacement gives an anisotropic Gaussian), sampled on a
// grid of N points over the cell, each atom over the points within the
// radius where its Gaussians have fallen below a cut, periodic images
// included. Then
//   F(h) = (V / N) sum_x rho(x) e^(2 pi i h.x) e^(B_extra s^2),   s = 1 / (2 d).
// Each term goes on the grid of the level its width needs
// (model/fft_sampling.h), each level with its own N and B_extra, and F is
// the sum of the levels read at h. The records are those of
// compute_reflections_in_shells for the same input.
#pragma once

#include <array>
#include <cstdint>

#include "model/coherent_engine.h"
#include "model/fft_sampling.h"

// compute_reflections_in_shells by FFT: the same records (every reflection
// other than (0, 0, 0) with 1/d <= inverse_d_max, one of each family of
// equivalents named and counted by the same symmetry, systematic absences
// left out), handed over in the same shells of 1/d, from the largest d down,
// each shell's records within input.memory_budget; the grids take
// fft_sampling(input).grid_bytes besides. |F|^2 agrees with the direct sum
// within 1e-4 of the strongest (measured: 1.7e-5 for a 40 A cubic P1 cell
// of 8,192 C, N, O and Fe atoms at Mo K-alpha, 1.8e-5 for a triclinic 30 A
// one of 2,048 with anisotropic displacements and dispersion, 6e-5 for a
// protein-sized one in P4(3)2(1)2 at Cu K-alpha, bench/fft_engine_bench.cpp).
// Threads: input.threads, or when 0 the CPUs of the process's affinity mask
// for a large grid (sampling and transform) and for many records (reading
// them); the results do not depend on them, bit for bit. A displacement
// negative in some direction widens B_extra by as much; throws
// std::domain_error when one is beyond -1e4 A^2 (no Gaussian then).
void compute_reflections_by_fft_in_shells(const EngineInput& input, const EngineShellSink& sink,
                                          const EngineProgress& progress = {});

// The same records in one vector.
std::vector<EngineReflection> compute_reflections_by_fft(const EngineInput& input);
