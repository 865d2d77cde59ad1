#include "model/coherent_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>

#include "model/coherent_engine_kernel.h"
#include "model/coherent_engine_symmetry.h"
#include "model/fixed_math.h"
#include "model/parallel_tasks.h"
#include "model/reflection_shells.h"
#include "platform/usable_cores.h"

bool in_line_order(const EngineReflection& a, const EngineReflection& b)
{
    if (a.d != b.d)
        return a.d > b.d;
    if (!(a.f_squared == b.f_squared)) {
        const bool a_nan = std::isnan(a.f_squared), b_nan = std::isnan(b.f_squared);
        if (!a_nan && !b_nan)
            return a.f_squared > b.f_squared;
        if (a_nan != b_nan)
            return b_nan;
    }
    return names_before({a.h, a.k, a.l}, {b.h, b.k, b.l});
}

// The phases go by recurrence. For a row (h, k) and its first l,
//   E_j = occ_j T_j(h, k, l0) X_j^h Y_j^k Z_j^l0,  X_j = e^(2 pi i x_j), ...
// from tables of the powers (each power computed directly, so a row starts
// from a fresh value); along l, E_j(l + 1) = E_j(l) Z_j, and with a
// displacement also times
//   R_j(l) = T_j(l + 1) / T_j(l) = e^(-(b33 (2 l + 1) + 2 b13 h + 2 b23 k)),
//   R_j(l + 1) = R_j(l) e^(-2 b33).
// An isotropic B is the same exponent with b_ij = B G*_ij / 4. Then per
// reflection, for each curve c,
//   F = sum_c f_c(s) sum_{j of c} E_j.
// The sums over atoms run in fixed lanes (coherent_engine_kernel.h), so
// every reflection's sum is the same whichever thread or machine computes it;
// e^x, cos and sin likewise (fixed_math.h).

namespace {

constexpr size_t kLanes = kEngineLanes;
// A unit of work: about this many atom terms (near a millisecond).
constexpr int64_t kUnitTerms = int64_t{1} << 20;
// Below this many terms one thread does it all.
constexpr int64_t kThreadedTerms = int64_t{1} << 25;
// Slots of each thread's table of f(s) by s^2 (a power of two).
constexpr int kCurveSlotBits = 14;

// Atoms of one curve, with or without a displacement, at padded positions
// [begin, end) of the arrays.
struct Group {
    size_t begin = 0, end = 0;
    size_t curve = 0;
    bool displaced = false;
};

struct Layout {
    int hmax = 0, kmax = 0, lmax = 0;
    size_t padded = 0;  // atoms with padding, a multiple of kLanes
    size_t real_atoms = 0;
    std::vector<Group> groups;
    std::vector<size_t> curves_used;
    // Per padded atom: occupancy (0 for padding), the exponent b11..b23, the
    // step e^(2 pi i z) and the displacement's step e^(-2 b33).
    std::vector<double> occupancy, step_re, step_im, ratio_step;
    std::vector<std::array<double, 6>> beta;
    // Powers: table[(n + max) * padded + j] = e^(2 pi i n x_j), rows
    // filled in parallel (each entry written once, so not zeroed first).
    std::unique_ptr<double[]> x_re, x_im, y_re, y_im, z_re, z_im;
};

struct Positions {
    std::vector<double> x, y, z;
};

// One row n of the powers of a coordinate (0 for padding).
void power_row(const std::vector<double>& coordinate, const std::vector<double>& occupancy, int n, size_t padded,
               double* re, double* im)
{
    for (size_t j = 0; j < padded; ++j) {
        if (occupancy[j] == 0.0)
            re[j] = im[j] = 0.0;
        else
            fixed_turn(n * coordinate[j], re[j], im[j]);
    }
}

int thread_count(const EngineInput& in, int64_t terms);

// The three tables of powers, their rows in parallel.
void power_tables(const EngineInput& in, Layout& lay, const Positions& at)
{
    const size_t n = lay.padded;
    const size_t rows_x = static_cast<size_t>(2 * lay.hmax + 1), rows_y = static_cast<size_t>(2 * lay.kmax + 1),
                 rows_z = static_cast<size_t>(2 * lay.lmax + 1);
    for (auto* table : {&lay.x_re, &lay.x_im})
        table->reset(new double[rows_x * n]);
    for (auto* table : {&lay.y_re, &lay.y_im})
        table->reset(new double[rows_y * n]);
    for (auto* table : {&lay.z_re, &lay.z_im})
        table->reset(new double[rows_z * n]);
    // As many threads as the sums will use: the entries cost about what
    // the terms of as many reflections do.
    const double terms = std::min(static_cast<double>(estimated_reflections(in)) *
                                      static_cast<double>(std::max<size_t>(lay.real_atoms, 1)),
                                  9.0e18);
    in_parallel(rows_x + rows_y + rows_z, thread_count(in, static_cast<int64_t>(terms)), [&](size_t row, int) {
        if (row < rows_x)
            power_row(at.x, lay.occupancy, static_cast<int>(row) - lay.hmax, n, &lay.x_re[row * n], &lay.x_im[row * n]);
        else if ((row -= rows_x) < rows_y)
            power_row(at.y, lay.occupancy, static_cast<int>(row) - lay.kmax, n, &lay.y_re[row * n], &lay.y_im[row * n]);
        else
            power_row(at.z, lay.occupancy, static_cast<int>(row - rows_y) - lay.lmax, n, &lay.z_re[(row - rows_y) * n],
                      &lay.z_im[(row - rows_y) * n]);
    });
}

// b11..b23 of an atom; e^(-B s^2) = e^(-(B / 4) h' G* h).
std::array<double, 6> displacement_exponent(const EngineInput& in, const Scatterer& atom)
{
    std::array<double, 6> beta = atom.beta;
    if (!atom.anisotropic)
        for (size_t i = 0; i < 6; ++i)
            beta[i] = atom.b_iso / 4.0 * in.reciprocal_metric[i];
    return beta;
}

// Appends the atoms of curve c with (or without) a displacement, padded to
// whole lanes; returns whether there were any.
bool add_group(const EngineInput& in, size_t c, bool displaced, Layout& lay, Positions& at)
{
    Group g;
    g.begin = lay.occupancy.size();
    g.curve = c;
    g.displaced = displaced;
    for (const Scatterer& atom : in.atoms) {
        if (atom.curve < 0 || static_cast<size_t>(atom.curve) != c || !(atom.occupancy != 0.0))
            continue;
        const std::array<double, 6> beta = displacement_exponent(in, atom);
        const bool has_displacement = std::any_of(beta.begin(), beta.end(), [](double b) { return b != 0.0; });
        if (has_displacement != displaced)
            continue;
        lay.occupancy.push_back(atom.occupancy);
        lay.beta.push_back(beta);
        at.x.push_back(atom.x);
        at.y.push_back(atom.y);
        at.z.push_back(atom.z);
        ++lay.real_atoms;
    }
    while (lay.occupancy.size() % kLanes != 0) {
        lay.occupancy.push_back(0.0);
        lay.beta.push_back({});
        at.x.push_back(0.0);
        at.y.push_back(0.0);
        at.z.push_back(0.0);
    }
    g.end = lay.occupancy.size();
    if (g.end == g.begin)
        return false;
    lay.groups.push_back(g);
    return true;
}

Layout lay_out(const EngineInput& in)
{
    Layout lay;
    const IndexBounds bounds = index_bounds(in);
    lay.hmax = bounds.hmax;
    lay.kmax = bounds.kmax;
    lay.lmax = bounds.lmax;
    Positions at;
    for (size_t c = 0; c < in.curves.size(); ++c) {
        const bool plain = add_group(in, c, false, lay, at);
        const bool displaced = add_group(in, c, true, lay, at);
        if (plain || displaced)
            lay.curves_used.push_back(c);
    }
    lay.padded = lay.occupancy.size();
    lay.step_re.resize(lay.padded);
    lay.step_im.resize(lay.padded);
    lay.ratio_step.resize(lay.padded);
    for (size_t j = 0; j < lay.padded; ++j) {
        fixed_turn(at.z[j], lay.step_re[j], lay.step_im[j]);
        if (lay.occupancy[j] == 0.0)
            lay.step_re[j] = lay.step_im[j] = 0.0;
        lay.ratio_step[j] = fixed_exp(-2.0 * lay.beta[j][2]);
    }
    power_tables(in, lay, at);
    return lay;
}

// A thread's table of f(s) + f' + i f'' of every curve by s^2: the values
// depend on s^2 alone, so a cell whose s^2 repeat computes each once. Each
// slot holds its s^2 (NaN: empty) and then, per curve, real and imaginary,
// in one run of memory: a look-up reads one or two cache lines. A value
// missing is computed with its exponentials in lanes.
struct CurveTable {
    size_t stride = 1;  // doubles per slot
    std::vector<double> slots;
    std::vector<double> exponents, exponentials;  // four per curve used, whole lanes
    VectorPath path = VectorPath::sse2;

    void prepare(const EngineInput& in, const Layout& lay, VectorPath vector_path)
    {
        stride = 1 + 2 * in.curves.size();
        slots.assign((size_t{1} << kCurveSlotBits) * stride, 0.0);
        for (size_t i = 0; i < slots.size(); i += stride)
            slots[i] = std::numeric_limits<double>::quiet_NaN();
        const size_t terms = 4 * lay.curves_used.size();
        exponents.assign((terms + kLanes - 1) / kLanes * kLanes, 0.0);
        exponentials.assign(exponents.size(), 0.0);
        path = vector_path;
    }

    const double* at(const EngineInput& in, const Layout& lay, double s_squared)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &s_squared, sizeof bits);
        const size_t slot = static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kCurveSlotBits));
        double* v = &slots[slot * stride];
        if (std::memcmp(v, &s_squared, sizeof s_squared) != 0) {
            v[0] = s_squared;
            fill(in, lay, s_squared, v + 1);
        }
        return v + 1;
    }

    // f(s) + f' + i f'' of each curve used at s^2 = (sin theta / lambda)^2,
    // f = c + sum_i a_i e^(-b_i s^2) summed in the order of i.
    void fill(const EngineInput& in, const Layout& lay, double s_squared, double* v)
    {
        size_t n = 0;
        for (size_t c : lay.curves_used)
            for (size_t i = 0; i < 4; ++i)
                exponents[n++] = -in.curves[c].b[i] * s_squared;
        exp_lanes(exponents.data(), exponentials.data(), exponents.size(), path);
        n = 0;
        for (size_t c : lay.curves_used) {
            const ScatteringCurve& curve = in.curves[c];
            double f = curve.c;
            for (size_t i = 0; i < 4; ++i)
                f += curve.a[i] * exponentials[n++];
            v[2 * c] = f + curve.f_prime;
            v[2 * c + 1] = curve.f_double_prime;
        }
    }
};

// The working arrays of one thread, made ready by it (prepare).
struct Workspace {
    std::vector<double> e_re, e_im, ratio;
    std::vector<double> sum_re, sum_im;  // per group, per l of the segment
    std::vector<double> exponents, exponentials;  // of the displacements, per atom
    CurveTable curves;
    LineBuckets found;
    VectorPath path = VectorPath::sse2;

    void prepare(const EngineInput& in, const Layout& lay, VectorPath vector_path)
    {
        e_re.resize(lay.padded);
        e_im.resize(lay.padded);
        ratio.resize(lay.padded);
        exponents.resize(2 * lay.padded);
        exponentials.resize(lay.padded);
        path = vector_path;
        curves.prepare(in, lay, vector_path);
    }
};

// E_j at the row's first l, and with a displacement R_j there.
void start_row(const EngineInput&, const Layout& lay, const Segment& seg, Workspace& w)
{
    const size_t n = lay.padded;
    const int h = seg.h, k = seg.k, l0 = seg.l0;
    RowStart row;
    row.count = n;
    row.x_re = lay.x_re.get() + static_cast<size_t>(h + lay.hmax) * n;
    row.x_im = lay.x_im.get() + static_cast<size_t>(h + lay.hmax) * n;
    row.y_re = lay.y_re.get() + static_cast<size_t>(k + lay.kmax) * n;
    row.y_im = lay.y_im.get() + static_cast<size_t>(k + lay.kmax) * n;
    row.z_re = lay.z_re.get() + static_cast<size_t>(l0 + lay.lmax) * n;
    row.z_im = lay.z_im.get() + static_cast<size_t>(l0 + lay.lmax) * n;
    row.occupancy = lay.occupancy.data();
    row.e_re = w.e_re.data();
    row.e_im = w.e_im.data();
    start_lanes(row, w.path);
    // T_j at l0 and R_j, their exponentials in lanes.
    double* er = w.e_re.data();
    double* ei = w.e_im.data();
    double* t_exponent = w.exponents.data();
    double* r_exponent = w.exponents.data() + n;
    for (const Group& g : lay.groups) {
        if (!g.displaced)
            continue;
        for (size_t j = g.begin; j < g.end; ++j) {
            const auto& b = lay.beta[j];
            t_exponent[j] = -(b[0] * h * h + b[1] * k * k + b[2] * l0 * l0 +
                              2.0 * (b[3] * h * k + b[4] * h * l0 + b[5] * k * l0));
            r_exponent[j] = -(b[2] * (2.0 * l0 + 1.0) + 2.0 * (b[4] * h + b[5] * k));
        }
        const size_t count = g.end - g.begin;
        exp_lanes(t_exponent + g.begin, w.exponentials.data() + g.begin, count, w.path);
        exp_lanes(r_exponent + g.begin, w.ratio.data() + g.begin, count, w.path);
        for (size_t j = g.begin; j < g.end; ++j) {
            er[j] *= w.exponentials[j];
            ei[j] *= w.exponentials[j];
        }
    }
}

// Each group's sum of E_j over the segment's l: w.sum_*[group * count + i].
void sum_groups(const Layout& lay, const Segment& seg, Workspace& w)
{
    const size_t count = static_cast<size_t>(seg.count);
    if (w.sum_re.size() < lay.groups.size() * count) {
        w.sum_re.resize(lay.groups.size() * count);
        w.sum_im.resize(lay.groups.size() * count);
    }
    for (size_t gi = 0; gi < lay.groups.size(); ++gi) {
        const Group& g = lay.groups[gi];
        LaneSums t;
        t.begin = g.begin;
        t.end = g.end;
        t.count = seg.count;
        t.displaced = g.displaced;
        t.e_re = w.e_re.data();
        t.e_im = w.e_im.data();
        t.step_re = lay.step_re.data();
        t.step_im = lay.step_im.data();
        t.ratio = w.ratio.data();
        t.ratio_step = lay.ratio_step.data();
        t.sum_re = w.sum_re.data() + gi * count;
        t.sum_im = w.sum_im.data() + gi * count;
        sum_lanes(t, w.path);
    }
}

// |F|^2 of every reflection of one segment, added to the thread's buckets.
void compute_segment(const EngineInput& in, const Layout& lay, const ReflectionSymmetry& sym, const Segment& seg,
                     Workspace& w)
{
    if (!lay.groups.empty()) {
        start_row(in, lay, seg, w);
        sum_groups(lay, seg, w);
    }
    const int h = seg.h, k = seg.k;
    const size_t count = static_cast<size_t>(seg.count);
    for (int32_t i = 0; i < seg.count; ++i) {
        const int l = seg.l0 + i;
        if (sym.systematically_absent(h, k, l))
            continue;
        const ReflectionFamily family = sym.family(h, k, l);
        // The opposite of a member of the asymmetric unit that its own
        // family already holds.
        if (seg.mirror && family.holds_opposite)
            continue;
        const double q = inverse_d_squared(in.reciprocal_metric, h, k, l);
        const double* f = lay.groups.empty() ? nullptr : w.curves.at(in, lay, q / 4.0);
        double fr = 0, fi = 0;
        for (size_t gi = 0; gi < lay.groups.size(); ++gi) {
            const double sum_re = w.sum_re[gi * count + static_cast<size_t>(i)];
            const double sum_im = w.sum_im[gi * count + static_cast<size_t>(i)];
            // (f' + i f'') (sum_re + i sum_im)
            const double cr = f[2 * lay.groups[gi].curve], ci = f[2 * lay.groups[gi].curve + 1];
            fr += cr * sum_re - ci * sum_im;
            fi += cr * sum_im + ci * sum_re;
        }
        EngineReflection r;
        r.h = static_cast<int16_t>(family.name[0]);
        r.k = static_cast<int16_t>(family.name[1]);
        r.l = static_cast<int16_t>(family.name[2]);
        r.d = 1.0 / std::sqrt(q);
        r.f_squared = fr * fr + fi * fi;
        r.count = family.size;
        w.found.add(r);
    }
}

bool usable(const EngineInput& in)
{
    const double r = in.inverse_d_max;
    return std::isfinite(r) && r > 0 && std::isfinite(in.a * r) && std::isfinite(in.b * r) &&
           std::isfinite(in.c * r) && std::all_of(in.reciprocal_metric.begin(), in.reciprocal_metric.end(),
                                                  [](double v) { return std::isfinite(v); });
}

double reciprocal_volume(const std::array<double, 6>& g)
{
    const double det = g[0] * (g[1] * g[2] - g[5] * g[5]) - g[3] * (g[3] * g[2] - g[5] * g[4]) +
                       g[4] * (g[3] * g[5] - g[1] * g[4]);
    return det > 0 ? std::sqrt(det) : 0.0;
}

// As many threads as asked for; when not asked, one per core the process
// may run on for a large case.
int thread_count(const EngineInput& in, int64_t terms)
{
    if (in.threads > 0)
        return in.threads;
    if (terms < kThreadedTerms)
        return 1;
    return platform_usable_cores();
}

// The units of one shell, each a run of segments.
struct Unit {
    size_t first = 0, last = 0;
    int64_t terms = 0;
    int64_t reflections = 0;  // index triples computed
};

std::vector<Unit> units_of(const std::vector<Segment>& segments, int64_t per_l)
{
    std::vector<Unit> units;
    for (size_t s = 0; s < segments.size(); ++s) {
        if (units.empty() || units.back().terms >= kUnitTerms)
            units.push_back(Unit{s, s, 0, 0});
        units.back().last = s + 1;
        units.back().terms += segments[s].count * per_l;
        units.back().reflections += segments[s].count;
    }
    return units;
}

struct Run {
    const EngineInput& in;
    const Layout& lay;
    const ReflectionSymmetry& sym;
    int threads = 1;
    std::vector<Workspace> spaces;
    const EngineProgress& progress;
    std::atomic<int64_t> done{0};
    int64_t total = 0;
};

// Every shell's segments first, so the progress knows the whole: the
// reflections computed (one of each family and Friedel pair). The planes of
// h in parallel, joined in order of h.
std::vector<std::vector<Segment>> all_segments(const EngineInput& in, const Layout& lay, const ReflectionSymmetry& sym,
                                               const std::vector<double>& bounds, int threads)
{
    std::vector<std::vector<Segment>> shells(bounds.size());
    const size_t planes = static_cast<size_t>(2 * lay.hmax + 1);
    // Every shell's planes as one set of tasks: one start of the threads.
    std::vector<std::vector<Segment>> parts(bounds.size() * planes);
    in_parallel(parts.size(), threads, [&](size_t t, int) {
        const size_t i = t / planes, p = t % planes;
        plane_segments(in, IndexBounds{lay.hmax, lay.kmax, lay.lmax}, sym, static_cast<int>(p) - lay.hmax,
                       i == 0 ? 0.0 : bounds[i - 1], bounds[i], parts[t]);
    });
    for (size_t i = 0; i < bounds.size(); ++i)
        for (size_t p = 0; p < planes; ++p) {
            std::vector<Segment>& part = parts[i * planes + p];
            shells[i].insert(shells[i].end(), part.begin(), part.end());
            std::vector<Segment>().swap(part);
        }
    return shells;
}

// One shell (q_low, q_high]: its units on every thread, the calling thread
// first handing the previous shell (in `shell`) to the sink, then computing
// and reporting the progress after each of its own units; then the records
// in order, in `shell`.
template <class Sink>
void compute_shell(Run& run, const std::vector<Segment>& segments, double q_low, double q_high,
                   std::vector<EngineReflection>& shell, const Sink& previous)
{
    const int64_t per_l = static_cast<int64_t>(std::max<size_t>(run.lay.real_atoms, 1));
    const std::vector<Unit> units = units_of(segments, per_l);
    int64_t computed = 0;
    for (const Unit& u : units)
        computed += u.reflections;
    std::vector<LineBuckets*> found;
    for (Workspace& w : run.spaces) {
        w.found.reset(q_low, q_high, computed);
        found.push_back(&w.found);
    }
    in_parallel(units.size(), run.threads, [&](size_t u, int worker) {
        for (size_t s = units[u].first; s < units[u].last; ++s)
            compute_segment(run.in, run.lay, run.sym, segments[s], run.spaces[static_cast<size_t>(worker)]);
        const int64_t now = run.done.fetch_add(units[u].reflections) + units[u].reflections;
        if (worker == 0 && run.progress)
            run.progress(now, run.total);
    }, previous);
    // Every record of `shell` is overwritten: it keeps its size (no
    // records to zero but those the sink took away). The progress is told
    // again as the calling thread's buckets are sorted: a long join on few
    // threads still looks at Ctrl-C.
    join_line_buckets(found, run.threads, shell, [&] {
        if (run.progress)
            run.progress(run.done.load(), run.total);
    });
}

// The most records of one shell: the triples computed, less those a centred
// lattice lacks, with a margin for the absences of its zones.
size_t most_records(const std::vector<std::vector<Segment>>& shells, const ReflectionSymmetry& sym)
{
    size_t most = 0;
    for (const std::vector<Segment>& segments : shells) {
        size_t triples = 0;
        for (const Segment& s : segments)
            triples += static_cast<size_t>(s.count);
        most = std::max(most, triples / static_cast<size_t>(sym.centrings()) + triples / 64);
    }
    return most;
}

// The workspaces of the threads, each made ready by a thread of its own.
void prepare_spaces(Run& run, Layout& lay)
{
    const VectorPath path = run.in.vector_path == VectorPath::automatic || !vector_path_available(run.in.vector_path)
                                ? widest_vector_path()
                                : run.in.vector_path;
    run.spaces.resize(static_cast<size_t>(run.threads));
    in_parallel(run.spaces.size(), run.threads, [&](size_t t, int) { run.spaces[t].prepare(run.in, lay, path); });
}

// The last shell to the sink (last_sink, which also frees the shell's
// vector) while the other threads free the workspaces (a shell's records
// in many pieces) and the tables of powers.
template <class LastSink>
void release(Run& run, Layout& lay, const LastSink& last_sink)
{
    std::unique_ptr<double[]>* tables[] = {&lay.x_re, &lay.x_im, &lay.y_re, &lay.y_im, &lay.z_re, &lay.z_im};
    in_parallel(
        run.spaces.size() + std::size(tables), run.threads,
        [&](size_t t, int) {
            if (t < run.spaces.size()) {
                const Workspace released = std::move(run.spaces[t]);
            } else {
                tables[t - run.spaces.size()]->reset();
            }
        },
        last_sink);
}

}  // namespace

int64_t estimated_reflections(const EngineInput& in)
{
    const double v = reciprocal_volume(in.reciprocal_metric);
    if (!usable(in) || !(v > 0))
        return 0;
    const double r = in.inverse_d_max;
    const double n = 4.0 / 3.0 * 3.14159265358979323846 * r * r * r / v;
    return n >= 9.0e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(std::llround(n));
}

double inverse_d_for_reflections(const EngineInput& in, int64_t reflections)
{
    const double v = reciprocal_volume(in.reciprocal_metric);
    return std::cbrt(3.0 * static_cast<double>(std::max<int64_t>(reflections, 0)) * v / (4.0 * 3.14159265358979323846));
}

void compute_reflections_in_shells(const EngineInput& in, const EngineShellSink& sink, const EngineProgress& progress)
{
    if (!usable(in))
        return;
    const ReflectionSymmetry sym(in.hall_symbol, in.friedel);
    Layout lay = lay_out(in);
    const std::vector<double> bounds = shell_bounds(in, sym);

    const int64_t per_l = static_cast<int64_t>(std::max<size_t>(lay.real_atoms, 1));
    const double per_family = in.friedel ? sym.laue_order() : std::max(1, sym.laue_order() / 2);
    const double expected = static_cast<double>(estimated_reflections(in)) / per_family * static_cast<double>(per_l);
    std::vector<std::vector<Segment>> shells =
        all_segments(in, lay, sym, bounds, thread_count(in, static_cast<int64_t>(std::min(expected, 9.0e18))));
    Run run{in, lay, sym, 1, {}, progress, {}, 0};
    for (const std::vector<Segment>& shell : shells)
        for (const Segment& s : shell)
            run.total += s.count;
    run.threads = thread_count(in, run.total * per_l);
    prepare_spaces(run, lay);
    if (progress)
        progress(0, run.total);
    // One vector for every shell (unless the sink takes it): its memory is
    // reused rather than obtained afresh. Shell i goes to the sink while
    // the other threads compute shell i + 1. It is made as large as the
    // most records of a shell at first, by the calling thread while the
    // others compute the first shell: no join then waits for memory.
    std::vector<EngineReflection> shell;
    const size_t most = most_records(shells, sym);
    auto hand_over = [&](size_t i) {
        std::vector<Segment>().swap(shells[i]);
        sink(shell, std::sqrt(i == 0 ? 0.0 : bounds[i - 1]), std::sqrt(bounds[i]));
    };
    for (size_t i = 0; i < shells.size(); ++i)
        compute_shell(run, shells[i], i == 0 ? 0.0 : bounds[i - 1], bounds[i], shell, [&] {
            if (i > 0)
                hand_over(i - 1);
            else
                shell.resize(most);
        });
    release(run, lay, [&] {
        hand_over(shells.size() - 1);
        std::vector<EngineReflection>().swap(shell);
    });
    if (progress)
        progress(run.total, run.total);
}

std::vector<EngineReflection> compute_reflections(const EngineInput& input, const EngineProgress& progress)
{
    EngineInput whole = input;
    whole.memory_budget = std::numeric_limits<int64_t>::max();
    std::vector<EngineReflection> all;
    compute_reflections_in_shells(
        whole,
        [&all](std::vector<EngineReflection>& shell, double, double) {
            if (all.empty())
                all.swap(shell);
            else
                all.insert(all.end(), shell.begin(), shell.end());
        },
        progress);
    return all;
}
