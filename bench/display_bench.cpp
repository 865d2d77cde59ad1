// Drawing the plot for the heaviest input: the frame, the trace profile, its
// smoothing and the drawn trace, for the 89 peaks of the triclinic cell of
// ten elements of sixteen atoms each (bench/heavy_triclinic.in).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sys/mman.h>

#include "display/plot_frame.h"
#include "display/trace_drawing.h"
#include "display/trace_synthesis.h"
#include "model/reflection_loop.h"
#include "model/reflection_tables.h"
#include "platform/platform.h"
#include "report/peak_order.h"

namespace {

// The structure of bench/heavy_triclinic.in, its peaks computed and ordered
// as a run does (the report goes to a file in memory).
std::unique_ptr<RunState> heavy_triclinic_peaks(Platform& platform)
{
    auto s = std::make_unique<RunState>();
    s->console.platform = &platform;
    s->pi = static_cast<float>(4.0 * std::atan(1.0));
    s->radiation = {1.540562f, 1.54439f};
    s->cell = {5, 6, 7, 80, 95, 105};
    s->crystal_system = "triclinic";
    load_reflection_table(*s);
    s->element_count = kMaxElements;
    for (int16_t e = 1; e <= kMaxElements; ++e) {
        ElementEntry& el = s->elements[e];
        el.z = static_cast<int16_t>(6 + 7 * e);
        el.atom_count = kMaxAtoms;
        for (int16_t j = 1; j <= kMaxAtoms; ++j) {
            const double t = e * 16 + j;
            el.positions[j] = {static_cast<float>(std::fmod(t * 0.618034, 1.0)),
                               static_cast<float>(std::fmod(t * 0.414214, 1.0)),
                               static_cast<float>(std::fmod(t * 0.732051, 1.0))};
        }
    }
    start_reflection_loop(*s);
    for (int16_t i = 1; i <= s->table.row_count; ++i)
        compute_reflection(*s, i);
    s->peaks[static_cast<size_t>(peak_number(*s)) + 1].two_theta_1 = 180;
    const int report_fd = ::memfd_create("bench-report", MFD_CLOEXEC);
    text_file_attach(s->console.report, report_fd, "trace.dat");
    order_peaks(*s);
    text_file_close(s->console.report);
    return s;
}

void BM_DrawPlot(benchmark::State& state)
{
    Platform platform;
    auto s = heavy_triclinic_peaks(platform);
    for (auto _ : state) {
        s->trace = TraceProfile{};
        s->noise = NoiseGenerator{};
        draw_plot_frame(*s);
        build_trace_profile(*s);
        smooth_trace_profile(s->trace);
        draw_trace(*s);
        benchmark::DoNotOptimize(platform.screen.pixels.colour.data());
    }
    state.counters["peaks"] = s->peak_count;
}
BENCHMARK(BM_DrawPlot)->Unit(benchmark::kMicrosecond);

}  // namespace
