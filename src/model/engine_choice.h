// Which engine computes a coherent run's structure factors: the direct sum
// over atoms (model/coherent_engine.h) or the FFT of the electron density
// (model/fft_engine.h), whichever the measured costs say is quicker on the
// P cores the run uses. On one core
//   direct: t = c_d x atoms x records + c_r x records
//   FFT:    t = c_f x work + c_r x records       (work: FftSampling::work)
// with records one of each family of equivalents (and Friedel pair), as
// the engines compute them. On P cores the direct sum divides the whole by
// P; the FFT divides its sampling and transforms and, from 2^16
// reflections, its records: t_P = c_f x work / P + c_r x records / P.
// Measured with bench/fft_engine_bench.cpp (BM_Crossover: one thread,
// cubic P1 cells of seeded random light atoms, B 1-3 A^2, Mo K-alpha to 180
// degrees; load average 8-9 on 15 cores), seconds direct / FFT:
//   atoms     20 A          30 A          40 A
//     8    0.19 / 0.15   0.45 / 0.61   1.23 / 1.39
//    64    0.15 / 0.18   0.51 / 0.63   1.30 / 1.27
//   256    0.23 / 0.19   0.70 / 0.65   1.72 / 1.52
//   512    0.42 / 0.24   1.27 / 0.66   2.37 / 1.49
//  1024    0.61 / 0.24   1.93 / 0.74   4.41 / 1.27
//  2048    1.18 / 0.28   3.25 / 0.83   6.85 / 1.76
//  4096    2.59 / 0.44   6.40 / 0.97  13.57 / 2.37
// c_d 1.0-1.8 ns (a fit: 1.23 ns), c_f 0.9-1.8 ns (a fit with c_r at
// 0.2 us: 1.39 ns, 9% rms), c_r 0.2-0.5 us. The FFT is about as quick from
// 64-256 atoms whatever the cell (each term on the grid its width needs;
// the grid grows with the cell, the direct sum with atoms x cell). With
// the margin below the choice falls on the FFT from 512 atoms at 20, 30 and
// 40 A on one core: every cell of a few hundred atoms or less keeps the
// direct sum's exact results. On many cores both divide their work alike,
// and the choice is about the same.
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
