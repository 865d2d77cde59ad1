// Which engine computes a coherent run's structure factors: the direct sum
// over atoms (model/coherent_engine.h) or the FFT of the electron density
// (model/fft_engine.h), whichever the measured costs say is quicker on the
// P cores the run uses. On one core
//   direct: t = c_d x atoms x records + c_r x records
//   FFT:    t = c_f x work + c_r x records       (work: FftSampling::work)
// with records one of each family of equivalents (and Friedel pair), as
// the engines compute them. On P cores the direct sum divides the whole by
// P and the FFT its sampling, transforms and, from 2^16 reflections, its
// records, each only in part (kDirectSerialShare, kFftSerialShare):
//   t_P = t_1 (s + (1 - s) / P).
// Measured with bench/fft_engine_bench.cpp (BM_Crossover: one thread,
// cubic P1 cells of seeded random light atoms, B 1-3 A^2, Mo K-alpha to 180
// degrees; load average 10-12 on 15 cores), seconds direct / FFT:
//   atoms     20 A          30 A          40 A
//     8    0.15 / 0.19   0.50 / 0.70   1.39 / 1.57
//    64    0.17 / 0.19   0.56 / 0.72   1.53 / 1.72
//   256    0.26 / 0.25   0.81 / 0.71   2.02 / 1.69
//   512    0.42 / 0.24   1.20 / 0.58   2.78 / 1.63
//  1024    0.71 / 0.23   2.02 / 0.70   4.15 / 1.64
//  2048    1.45 / 0.28   3.44 / 0.83   6.41 / 2.03
//  4096    2.47 / 0.50   5.40 / 1.10  12.78 / 2.45
// Fits with c_r at 0.2 us: c_d 1.01 ns and c_f 1.66 ns here; in three
// other runs of about the same code at load 6-12, c_d 0.83-1.08 ns and c_f
// 0.73-1.39 ns (the FFT, bound by memory, the more sensitive to other
// work: 0.95 s for the 40 A cell of 8 atoms at load 8, 1.57 s here). c_f
// 1.4 ns, c_d 1.2 ns; c_r 0.2-0.5 us. The FFT is as quick from 64-256
// atoms whatever the cell (each term on the grid its width needs; the grid
// grows with the cell, the direct sum with atoms x cell). With the margin
// below the choice falls on the FFT from 512 atoms at 20, 30 and 40 A on
// one core: every cell of a few hundred atoms or less keeps the direct
// sum's exact results. On many cores the FFT gains less than the direct
// sum, and the crossover moves to more atoms.
#pragma once

#include <cstdint>

#include "model/coherent_engine.h"

enum class CoherentEngine { direct_sum, fft };

// Seconds per atom term of the direct sum (one atom, one record).
constexpr double kDirectSecondsPerTerm = 1.2e-9;
// Seconds per unit of FftSampling::work.
constexpr double kFftSecondsPerWork = 1.4e-9;
// Seconds per record besides, either engine (symmetry, spacing, records).
constexpr double kSecondsPerRecord = 0.2e-6;
// The share of the FFT's time that does not divide among cores (its
// memory-bound sampling and transforms, the records' hand-over), from
// Amdahl's t_P = t_1 (s + (1 - s) / P) on whole runs by FFT, one core
// against 15 (scripts/time-coherent-runs, XRDTRACE_COHERENT_ENGINE=fft,
// load 5-6): 80 A, 1,024 atoms, Mo 8.32 s against 3.15 s (s = 0.33), the
// protein-sized P1 cell 1.38 s against 0.57 s (s = 0.36). The direct sum
// scales far better (80 A: 12.1 s against 1.74 s), so on many cores it
// keeps cells the FFT takes on one.
constexpr double kFftSerialShare = 0.35;
// The direct sum's share likewise: 80 A, 1,024 atoms, Mo 12.1 s on one
// core against 1.74 s on 15 (s = 0.08).
constexpr double kDirectSerialShare = 0.08;

struct EngineCost {
    int64_t records = 0;      // estimated, one of each family
    double direct_terms = 0;  // atoms of nonzero occupancy x records
    double fft_work = 0;      // FftSampling::work; 0 where the FFT cannot sample
    int64_t fft_bytes = 0;    // the FFT's grids and one shell of records
    double direct_seconds = 0, fft_seconds = 0;  // one core
    double direct_wall = 0, fft_wall = 0;        // on the run's cores
    CoherentEngine chosen = CoherentEngine::direct_sum;
    double chosen_seconds() const { return chosen == CoherentEngine::fft ? fft_seconds : direct_seconds; }
};

// The most bytes the FFT's grids and one shell of records may take: beyond
// it the direct sum computes the cell (its records stay within the
// engine's memory budget).
constexpr int64_t kMaxFftBytes = int64_t{4} << 30;

// The two engines' estimated costs for an input and the quicker one on its
// cores (input.threads, or when 0 those of the affinity mask). The
// FFT is chosen only when quicker by a margin (kFftMargin), so that a small
// cell keeps the direct sum's exact results, and only within kMaxFftBytes.
constexpr double kFftMargin = 1.25;
EngineCost engine_cost(const EngineInput& input);
CoherentEngine choose_engine(const EngineInput& input);

// compute_reflections_in_shells by the given engine (the direct sum where
// the FFT refuses a displacement too negative to sample).
void compute_reflections_by_engine(CoherentEngine engine, const EngineInput& input, const EngineShellSink& sink,
                                   const EngineProgress& progress = {});
