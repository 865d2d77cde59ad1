#include "model/engine_choice.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/coherent_engine_symmetry.h"
#include "model/fft_engine.h"
#include "platform/usable_cores.h"

namespace {

// Members of a general family as the engines compute them: the Laue
// class's with Friedel's law, else the point group's.
int members_per_family(const EngineInput& in)
{
    const ReflectionSymmetry sym(in.hall_symbol, in.friedel);
    return in.friedel ? sym.laue_order() : std::max(1, sym.laue_order() / 2);
}

}  // namespace

EngineCost engine_cost(const EngineInput& in)
{
    EngineCost cost;
    const int64_t atoms = std::count_if(in.atoms.begin(), in.atoms.end(),
                                        [](const Scatterer& s) { return s.occupancy != 0.0; });
    cost.records = estimated_reflections(in) / members_per_family(in);
    const double records = static_cast<double>(cost.records);
    cost.direct_terms = records * static_cast<double>(atoms);
    cost.direct_seconds = kDirectSecondsPerTerm * cost.direct_terms + kSecondsPerRecord * records;
    cost.fft_seconds = INFINITY;
    const FftSampling s = fft_sampling(in);
    if (s.work > 0) {
        cost.fft_work = s.work;
        const int64_t budget = in.memory_budget > 0 ? in.memory_budget : kDefaultEngineMemoryBudget;
        cost.fft_bytes = s.grid_bytes + std::min<int64_t>(cost.records * int64_t{sizeof(EngineReflection)}, budget);
        cost.fft_seconds = kFftSecondsPerWork * s.work + kSecondsPerRecord * records;
    }
    // The engines' own rules for threads: the direct sum from 2^25 terms,
    // the FFT's sampling from 2^20 points of its finest grid, its records
    // from 2^16 reflections.
    const double cores = in.threads > 0 ? in.threads : platform_usable_cores();
    const double direct_cores = cost.direct_terms >= 0x1p25 ? cores : 1.0;
    cost.direct_wall = cost.direct_seconds * (kDirectSerialShare + (1 - kDirectSerialShare) / direct_cores);
    const double points = s.levels.empty() ? 0.0
                                           : static_cast<double>(s.levels[0].grid[0]) * s.levels[0].grid[1] *
                                                 s.levels[0].grid[2];
    const double reflections = static_cast<double>(estimated_reflections(in));
    const double fft_cores = points >= 0x1p20 ? cores : 1.0, record_cores = reflections >= 0x1p16 ? cores : 1.0;
    cost.fft_wall = kFftSecondsPerWork * s.work * (kFftSerialShare + (1 - kFftSerialShare) / fft_cores) +
                    kSecondsPerRecord * records * (kFftSerialShare + (1 - kFftSerialShare) / record_cores);
    if (cost.fft_wall * kFftMargin < cost.direct_wall && cost.fft_bytes <= kMaxFftBytes)
        cost.chosen = CoherentEngine::fft;
    return cost;
}

CoherentEngine choose_engine(const EngineInput& in)
{
    return engine_cost(in).chosen;
}

void compute_reflections_by_engine(CoherentEngine engine, const EngineInput& in, const EngineShellSink& sink,
                                   const EngineProgress& progress)
{
    if (engine == CoherentEngine::fft) {
        // The FFT refuses a displacement too negative to sample (beyond
        // -1e4 A^2) before it hands over any shell; the direct sum takes it.
        bool handed = false;
        try {
            compute_reflections_by_fft_in_shells(
                in,
                [&](std::vector<EngineReflection>& shell, double low, double high) {
                    handed = true;
                    sink(shell, low, high);
                },
                progress);
            return;
        } catch (const std::domain_error&) {
            if (handed)
                throw;
        }
    }
    compute_reflections_in_shells(in, sink, progress);
}
