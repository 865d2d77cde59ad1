#include "model/fft_engine.h"

#include <fftw3.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "model/coherent_engine_symmetry.h"
#include "model/fft_density.h"
#include "model/fixed_math.h"
#include "model/parallel_tasks.h"
#include "model/reflection_shells.h"

namespace {

// Below this many grid points one thread samples and transforms a level.
constexpr int64_t kThreadedPoints = int64_t{1} << 20;
// Below this many records one thread reads them.
constexpr int64_t kThreadedRecords = int64_t{1} << 16;
// Records read as one task.
constexpr int64_t kUnitRecords = int64_t{1} << 14;

bool usable(const EngineInput& in)
{
    const double r = in.inverse_d_max;
    return std::isfinite(r) && r > 0 && std::isfinite(in.a * r) && std::isfinite(in.b * r) &&
           std::isfinite(in.c * r) && positive_definite(in.reciprocal_metric);
}

int process_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// As many threads as asked for, else one per CPU of the affinity mask for
// at least `large` of something, one below.
int thread_count(const EngineInput& in, int64_t amount, int64_t large)
{
    if (in.threads > 0)
        return in.threads;
    return amount < large ? 1 : process_cpus();
}

int wrap(int64_t n, int period)
{
    const int64_t r = n % period;
    return static_cast<int>(r < 0 ? r + period : r);
}

struct FftwFree {
    void operator()(double* p) const { fftw_free(p); }
};
using Grid = std::unique_ptr<double, FftwFree>;

// FFTW's planner, made safe to call from several threads at once.
void transform(const FftLevel& s, int threads, double* grid)
{
    static std::once_flag ready;
    std::call_once(ready, [] {
        fftw_init_threads();
        fftw_make_planner_thread_safe();
    });
    fftw_plan_with_nthreads(threads);
    fftw_plan plan = fftw_plan_dft_r2c_3d(s.grid[0], s.grid[1], s.grid[2], grid, reinterpret_cast<fftw_complex*>(grid),
                                          FFTW_ESTIMATE);
    if (!plan)
        throw std::runtime_error("FFTW could not plan the transform");
    fftw_execute(plan);
    fftw_destroy_plan(plan);
}

// One level's transformed grids.
struct LevelGrids {
    const FftLevel* s = nullptr;
    Grid real, imaginary;
};

// The transformed grids, read as
//   F(h) = sum over the levels with R_l^2 >= 1/d^2 of conj X_l(h) e^(B_extra,l s^2),
// X_l FFTW's sum with e^(-2 pi i h.x) of the level's density (with f'':
// X = X_real + i X_imaginary), stored for l >= 0, X(-h) = conj X(h).
struct Transform {
    std::vector<LevelGrids> levels;
};

// A thread's scratch for reading one run of l.
struct RunScratch {
    std::vector<double> q, exponents, factors;
    std::vector<std::complex<double>> f;
};

// |F|^2 of every l of one run (h, k, l0 ..), into out[i]; the levels'
// factors e^(B_extra q / 4) computed together.
void run_f_squared(const EngineInput& in, const Transform& t, const Segment& seg, RunScratch& w, double* out)
{
    const size_t n = static_cast<size_t>(seg.count);
    w.q.resize(n);
    w.exponents.resize(n);
    w.factors.resize(n * t.levels.size());
    for (size_t i = 0; i < n; ++i)
        w.q[i] = inverse_d_squared(in.reciprocal_metric, seg.h, seg.k, seg.l0 + static_cast<int>(i));
    for (size_t v = 0; v < t.levels.size(); ++v) {
        const double b = t.levels[v].s->b_extra;
        for (size_t i = 0; i < n; ++i)
            w.exponents[i] = b * w.q[i] / 4.0;
        fixed_exp_array(w.exponents.data(), w.factors.data() + v * n, n);
    }
    std::vector<std::complex<double>>& f = w.f;
    f.assign(n, std::complex<double>());
    for (size_t v = 0; v < t.levels.size(); ++v) {
        const FftLevel& s = *t.levels[v].s;
        const double limit = s.inverse_d * s.inverse_d;
        const size_t half = static_cast<size_t>(s.grid[2]) / 2 + 1;
        // The rows of (h, k) and of (-h, -k), for l >= 0 and l < 0.
        auto row_of = [&](int h, int k) {
            return (static_cast<size_t>(wrap(h, s.grid[0])) * s.grid[1] + wrap(k, s.grid[1])) * half;
        };
        const size_t plus = row_of(seg.h, seg.k), minus = row_of(-seg.h, -seg.k);
        const double* re = t.levels[v].real.get();
        const double* im = t.levels[v].imaginary.get();
        for (size_t i = 0; i < n; ++i) {
            if (!(w.q[i] <= limit))
                continue;
            const int l = seg.l0 + static_cast<int>(i);
            const size_t at = 2 * (l >= 0 ? plus + static_cast<size_t>(l) : minus + static_cast<size_t>(-l));
            // conj X(h): X(h) itself for l < 0.
            const double sign = l >= 0 ? -1.0 : 1.0;
            std::complex<double> x(re[at], sign * re[at + 1]);
            if (im)
                x += std::complex<double>(0.0, 1.0) * std::complex<double>(im[at], sign * im[at + 1]);
            f[i] += x * w.factors[v * n + i];
        }
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = std::norm(f[i]);
}

// Runs job on a helper thread while the calling thread hands progress the
// count so far every 10 ms, so that an ending (Ctrl-C) is taken at once;
// should progress throw, the job is told to stop and joined before the
// exception goes on. Without progress, the job runs here.
template <class Job>
void polled(const Job& job, std::atomic<bool>& stop, const EngineProgress& progress, const std::atomic<int64_t>& done,
            int64_t total)
{
    if (!progress) {
        job();
        return;
    }
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    std::thread helper([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    try {
        while (!finished.load()) {
            progress(done.load(), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
        stop = true;
        helper.join();
        throw;
    }
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Every level sampled and transformed in turn.
void sample_and_transform(const EngineInput& in, const FftSampling& s, Transform& t, const std::atomic<bool>& stop)
{
    for (size_t l = 0; l < s.levels.size() && !stop; ++l) {
        const FftLevel& level = s.levels[l];
        const size_t values = static_cast<size_t>(level.grid_bytes / level.densities) / sizeof(double);
        LevelGrids g;
        g.s = &level;
        g.real.reset(fftw_alloc_real(values));
        if (level.densities == 2)
            g.imaginary.reset(fftw_alloc_real(values));
        if (!g.real || (level.densities == 2 && !g.imaginary))
            throw std::bad_alloc();
        std::fill(g.real.get(), g.real.get() + values, 0.0);
        if (g.imaginary)
            std::fill(g.imaginary.get(), g.imaginary.get() + values, 0.0);
        const int64_t points = int64_t{level.grid[0]} * level.grid[1] * level.grid[2];
        const int threads = thread_count(in, points, kThreadedPoints);
        sample_level_density(in, s, static_cast<int>(l), threads, g.real.get(), g.imaginary.get(), stop);
        if (stop)
            return;
        transform(level, threads, g.real.get());
        if (g.imaginary)
            transform(level, threads, g.imaginary.get());
        t.levels.push_back(std::move(g));
    }
}

// Every shell's runs of l, each shell's planes of h in order; the planes
// found on up to `threads` threads.
std::vector<std::vector<Segment>> all_segments(const EngineInput& in, const ReflectionSymmetry& sym,
                                               const std::vector<double>& bounds, int threads)
{
    const IndexBounds ib = index_bounds(in);
    const size_t planes = static_cast<size_t>(2 * ib.hmax + 1);
    std::vector<std::vector<Segment>> parts(bounds.size() * planes);
    in_parallel(parts.size(), threads, [&](size_t t, int) {
        const size_t i = t / planes, p = t % planes;
        plane_segments(in, ib, sym, static_cast<int>(p) - ib.hmax, i == 0 ? 0.0 : bounds[i - 1], bounds[i], parts[t]);
    });
    std::vector<std::vector<Segment>> shells(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i)
        for (size_t p = 0; p < planes; ++p) {
            std::vector<Segment>& part = parts[i * planes + p];
            shells[i].insert(shells[i].end(), part.begin(), part.end());
            std::vector<Segment>().swap(part);
        }
    return shells;
}

// One run's records into the buckets: systematic absences left out, each
// family named and counted by the symmetry.
void segment_records(const EngineInput& in, const ReflectionSymmetry& sym, const Transform& t, const Segment& seg,
                     RunScratch& w, std::vector<double>& f_squared, LineBuckets& out)
{
    f_squared.resize(static_cast<size_t>(seg.count));
    run_f_squared(in, t, seg, w, f_squared.data());
    const int h = seg.h, k = seg.k;
    for (int32_t i = 0; i < seg.count; ++i) {
        const int l = seg.l0 + i;
        if (sym.systematically_absent(h, k, l))
            continue;
        const ReflectionFamily family = sym.family(h, k, l);
        if (seg.mirror && family.holds_opposite)
            continue;
        EngineReflection r;
        r.h = static_cast<int16_t>(family.name[0]);
        r.k = static_cast<int16_t>(family.name[1]);
        r.l = static_cast<int16_t>(family.name[2]);
        r.d = 1.0 / std::sqrt(w.q[static_cast<size_t>(i)]);
        r.f_squared = f_squared[static_cast<size_t>(i)];
        r.count = family.size;
        out.add(r);
    }
}

// The first segment of each task of one shell: about kUnitRecords each.
std::vector<size_t> units_of(const std::vector<Segment>& segments)
{
    std::vector<size_t> starts;
    int64_t in_unit = kUnitRecords;
    for (size_t s = 0; s < segments.size(); ++s) {
        if (in_unit >= kUnitRecords) {
            starts.push_back(s);
            in_unit = 0;
        }
        in_unit += segments[s].count;
    }
    starts.push_back(segments.size());
    return starts;
}

// One shell's records in line order, read on `threads` threads: the same
// records, in the same order, whatever their number.
void shell_records(const EngineInput& in, const ReflectionSymmetry& sym, const Transform& t,
                   const std::vector<Segment>& segments, double q_low, double q_high, int threads,
                   std::vector<LineBuckets>& buckets, std::vector<EngineReflection>& shell, std::atomic<int64_t>& done,
                   const std::atomic<bool>& stop)
{
    int64_t records = 0;
    for (const Segment& s : segments)
        records += s.count;
    std::vector<LineBuckets*> sets;
    for (LineBuckets& b : buckets) {
        b.reset(q_low, q_high, records);
        sets.push_back(&b);
    }
    const std::vector<size_t> units = units_of(segments);
    std::vector<RunScratch> scratch(static_cast<size_t>(threads));
    std::vector<std::vector<double>> values(static_cast<size_t>(threads));
    in_parallel(units.size() - 1, threads, [&](size_t u, int worker) {
        if (stop.load(std::memory_order_relaxed))
            return;
        int64_t read = 0;
        const size_t me = static_cast<size_t>(worker);
        for (size_t s = units[u]; s < units[u + 1]; ++s) {
            segment_records(in, sym, t, segments[s], scratch[me], values[me], buckets[me]);
            read += segments[s].count;
        }
        done += read;
    });
    shell.clear();
    join_line_buckets(sets, threads, shell);
}

}  // namespace

void compute_reflections_by_fft_in_shells(const EngineInput& in, const EngineShellSink& sink,
                                          const EngineProgress& progress)
{
    if (!usable(in))
        return;
    const FftSampling s = fft_sampling(in);
    const ReflectionSymmetry sym(in.hall_symbol, in.friedel);
    // The direct engine's shells: a shell's records are in the threads'
    // buckets and in the shell at once while they are joined.
    const std::vector<double> bounds = shell_bounds(in, sym);
    const int64_t estimate = estimated_reflections(in);
    const int record_threads = thread_count(in, estimate, kThreadedRecords);
    const std::vector<std::vector<Segment>> shells = all_segments(in, sym, bounds, record_threads);
    int64_t total = 0;
    for (const std::vector<Segment>& shell : shells)
        for (const Segment& seg : shell)
            total += seg.count;
    if (progress)
        progress(0, total);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0};
    Transform t;
    polled([&] { sample_and_transform(in, s, t, stop); }, stop, progress, done, total);
    std::vector<LineBuckets> buckets(static_cast<size_t>(record_threads));
    for (size_t i = 0; i < bounds.size(); ++i) {
        const double q_low = i == 0 ? 0.0 : bounds[i - 1];
        std::vector<EngineReflection> shell;
        polled(
            [&] {
                shell_records(in, sym, t, shells[i], q_low, bounds[i], record_threads, buckets, shell, done, stop);
            },
            stop, progress, done, total);
        if (progress)
            progress(done.load(), total);
        sink(shell, std::sqrt(q_low), std::sqrt(bounds[i]));
    }
}

std::vector<EngineReflection> compute_reflections_by_fft(const EngineInput& input)
{
    EngineInput whole = input;
    whole.memory_budget = std::numeric_limits<int64_t>::max();
    std::vector<EngineReflection> all;
    compute_reflections_by_fft_in_shells(whole, [&all](std::vector<EngineReflection>& shell, double, double) {
        all.insert(all.end(), shell.begin(), shell.end());
    });
    return all;
}
