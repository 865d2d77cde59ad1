// The per-reflection loop on its heaviest input: a triclinic cell (511 rows)
// holding ten elements of sixteen atoms each, in copper radiation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sys/mman.h>
#include <unistd.h>

#include "heavy_structure.h"
#include "model/reflection_loop.h"
#include "model/reflection_tables.h"
#include "report/peak_line.h"
#include "report/peak_order.h"

namespace {

RunState heaviest_run()
{
    RunState s;
    fill_heavy_triclinic(s);
    return s;
}

void BM_ReflectionLoop(benchmark::State& state)
{
    RunState s = heaviest_run();
    for (auto _ : state) {
        start_reflection_loop(s);
        for (int16_t i = 1; i <= s.table.row_count; ++i)
            benchmark::DoNotOptimize(compute_reflection(s, i));
        benchmark::DoNotOptimize(s.max_intensity);
    }
    state.counters["peaks"] = s.peak_count;
}
BENCHMARK(BM_ReflectionLoop)->Unit(benchmark::kMillisecond);

// The loop as the driver runs it, with each peak's line, the angle sentinel
// and the ordering by angle into an in-memory report.
void BM_ReflectionLoopAndOrdering(benchmark::State& state)
{
    RunState s = heaviest_run();
    // The report goes to a memory file, emptied on every pass.
    const int report_fd = ::memfd_create("bench-report", MFD_CLOEXEC);
    text_file_attach(s.console.report, report_fd, "trace.dat");
    for (auto _ : state) {
        (void)::ftruncate(report_fd, 0);
        (void)::lseek(report_fd, 0, SEEK_SET);
        start_reflection_loop(s);
        for (int16_t i = 1; i <= s.table.row_count; ++i) {
            const int16_t n = compute_reflection(s, i);
            if (n > 0)
                build_peak_line(s, n);
        }
        s.peaks[static_cast<size_t>(peak_number(s)) + 1].two_theta_1 = 180;
        order_peaks(s);
        benchmark::DoNotOptimize(s.max_intensity);
    }
    state.counters["peaks"] = s.peak_count;
    text_file_close(s.console.report);
}
BENCHMARK(BM_ReflectionLoopAndOrdering)->Unit(benchmark::kMillisecond);

}  // namespace
