// The FFT engine against the direct sum, one thread each, on cubic P1 cells
// of 8 to 4,096 seeded random atoms at Mo K-alpha to 180 degrees (the
// crossover, at 20, 30 and 40 A cells, with the FFT's estimated work in
// point updates, each engine's time per unit of its own work and the
// choice of model/engine_choice.h beside), and a protein-sized cell, 79 x
// 79 x 38 A in P4(3)2(1)2 with 8,000 atoms, at Cu K-alpha to 180 degrees,
// by FFT on one core and on every core and by the direct sum on every
// core, with the largest difference of |F|^2 between the two over the
// strongest. Each prints its time, the reflections, the process's peak
// memory so far.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <sys/resource.h>
#include <tuple>

#include "model/coherent_engine.h"
#include "model/engine_choice.h"
#include "model/fft_engine.h"

namespace {

// Carbon-, nitrogen-, oxygen- and sulphur-like curves (four Gaussians and c).
std::vector<ScatteringCurve> light_curves()
{
    std::vector<ScatteringCurve> out;
    for (const double z : {6.0, 7.0, 8.0, 16.0}) {
        ScatteringCurve c;
        c.a = {0.35 * z, 0.3 * z, 0.2 * z, 0.13 * z};
        c.b = {22.0, 9.0, 1.2, 50.0};
        c.c = 0.02 * z;
        out.push_back(c);
    }
    return out;
}

EngineInput random_cubic(double a, int atoms, double lambda)
{
    EngineInput in;
    in.reciprocal_metric = {1 / (a * a), 1 / (a * a), 1 / (a * a), 0, 0, 0};
    in.a = in.b = in.c = a;
    in.inverse_d_max = 2.0 / lambda;
    in.curves = light_curves();
    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int j = 0; j < atoms; ++j) {
        Scatterer s;
        s.curve = j % 4;
        s.x = u(rng);
        s.y = u(rng);
        s.z = u(rng);
        s.b_iso = 1.0 + 2.0 * u(rng);
        in.atoms.push_back(s);
    }
    return in;
}

// 1,000 atoms and their images under the eight operations of P4(3)2(1)2.
EngineInput protein()
{
    EngineInput in;
    const double a = 79.0, c = 38.0;
    in.reciprocal_metric = {1 / (a * a), 1 / (a * a), 1 / (c * c), 0, 0, 0};
    in.a = in.b = a;
    in.c = c;
    in.inverse_d_max = 2.0 / 1.540562;
    in.curves = light_curves();
    in.hall_symbol = "P 4nw 2abw";
    std::mt19937_64 rng(79);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int j = 0; j < 1000; ++j) {
        const double x = u(rng), y = u(rng), z = u(rng), b = 12.0 + 20.0 * u(rng);
        const double images[8][3] = {{x, y, z},
                                     {-x, -y, z + 0.5},
                                     {-y + 0.5, x + 0.5, z + 0.75},
                                     {y + 0.5, -x + 0.5, z + 0.25},
                                     {-x + 0.5, y + 0.5, -z + 0.75},
                                     {x + 0.5, -y + 0.5, -z + 0.25},
                                     {y, x, -z},
                                     {-y, -x, -z + 0.5}};
        for (const auto& p : images) {
            Scatterer s;
            s.curve = j % 50 == 0 ? 3 : j % 3;
            s.x = p[0];
            s.y = p[1];
            s.z = p[2];
            s.b_iso = b;
            in.atoms.push_back(s);
        }
    }
    return in;
}

double peak_memory_mb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_maxrss) / 1024.0;
}

using Engine = void (*)(const EngineInput&, const EngineShellSink&, const EngineProgress&);

// Returns the records handed over (one of each family) and the seconds of
// the last iteration.
std::pair<int64_t, double> run_case(benchmark::State& state, const EngineInput& in, Engine engine)
{
    int64_t members = 0, records = 0;
    double seconds = 0;
    for (auto _ : state) {
        members = records = 0;
        const auto start = std::chrono::steady_clock::now();
        engine(in, [&](std::vector<EngineReflection>& shell, double, double) {
            records += static_cast<int64_t>(shell.size());
            for (const EngineReflection& r : shell)
                members += r.count;
        }, {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(members);
    }
    state.counters["atoms"] = static_cast<double>(in.atoms.size());
    state.counters["reflections"] = static_cast<double>(members);
    state.counters["records"] = static_cast<double>(records);
    state.counters["peak_MB"] = peak_memory_mb();
    return {records, seconds};
}

void BM_Crossover(benchmark::State& state)
{
    EngineInput in = random_cubic(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)), 0.7093);
    in.threads = 1;
    const bool fft = state.range(2) != 0;
    const auto [records, seconds] =
        run_case(state, in, fft ? compute_reflections_by_fft_in_shells : compute_reflections_in_shells);
    // The FFT's estimated point updates, to set against atoms x records, and
    // each engine's time per unit of its own work (the per-record cost of
    // model/engine_choice.h taken off first).
    const FftSampling sampling = fft_sampling(in);
    const double work = sampling.work;
    state.counters["fft_work"] = work;
    // Its parts, for fitting the weights of model/fft_sampling.h.
    state.counters["fft_points"] = sampling.points;
    state.counters["fft_rows"] = sampling.rows;
    state.counters["fft_transform"] = sampling.transform;
    const double own = seconds - kSecondsPerRecord * static_cast<double>(records);
    state.counters["ns_per_unit"] =
        1e9 * own / (fft ? work : static_cast<double>(records) * static_cast<double>(in.atoms.size()));
    state.counters["chosen_fft"] = choose_engine(in) == CoherentEngine::fft ? 1 : 0;
}
// Arguments: cell edge (A), atoms, 1 for the FFT.
BENCHMARK(BM_Crossover)
    ->ArgsProduct({{20, 30, 40}, {8, 64, 256, 512, 1024, 2048, 4096}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ProteinByFft(benchmark::State& state)
{
    EngineInput in = protein();
    in.threads = static_cast<int>(state.range(0));
    run_case(state, in, compute_reflections_by_fft_in_shells);
    const FftSampling s = fft_sampling(in);
    state.counters["grid_MB"] = static_cast<double>(s.grid_bytes) / (1 << 20);
    state.counters["b_extra"] = s.levels.empty() ? 0.0 : s.levels[0].b_extra;
    state.counters["levels"] = static_cast<double>(s.levels.size());
}
// Argument: threads (0: the affinity mask's CPUs).
BENCHMARK(BM_ProteinByFft)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The direct sum on every core, and the two engines' largest difference.
void BM_ProteinDirectAndAgreement(benchmark::State& state)
{
    const EngineInput in = protein();
    std::vector<EngineReflection> direct;
    for (auto _ : state)
        direct = compute_reflections(in);
    std::map<std::tuple<int, int, int>, double> fft;
    for (const EngineReflection& r : compute_reflections_by_fft(in))
        fft[{r.h, r.k, r.l}] = r.f_squared;
    double strongest = 0, worst = 0;
    for (const EngineReflection& r : direct)
        strongest = std::max(strongest, r.f_squared);
    for (const EngineReflection& r : direct)
        worst = std::max(worst, std::fabs(fft[{r.h, r.k, r.l}] - r.f_squared));
    state.counters["records"] = static_cast<double>(direct.size());
    state.counters["missing"] = static_cast<double>(direct.size()) - static_cast<double>(fft.size());
    state.counters["max_diff_rel"] = worst / strongest;
    state.counters["peak_MB"] = peak_memory_mb();
}
BENCHMARK(BM_ProteinDirectAndAgreement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
