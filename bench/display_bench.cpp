// Drawing the plot for the heaviest input: the frame, the trace profile, its
// smoothing and the drawn trace, for the 89 peaks of the triclinic cell of
// ten elements of sixteen atoms each (bench/heavy_triclinic.in).
#include <benchmark/benchmark.h>

#include "heavy_structure.h"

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
    fill_heavy_triclinic(*s);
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
