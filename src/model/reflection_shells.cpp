#include "model/reflection_shells.h"

#include "model/parallel_tasks.h"

IndexBounds index_bounds(const EngineInput& in)
{
    const double r = in.inverse_d_max;
    auto bound = [r](double length) {
        return static_cast<int>(std::min(std::floor(std::fabs(length) * r) + 1.0, double{INT16_MAX}));
    };
    return {bound(in.a), bound(in.b), bound(in.c)};
}

std::vector<double> shell_bounds(const EngineInput& in, const ReflectionSymmetry& sym)
{
    const double limit = in.inverse_d_max * in.inverse_d_max;
    const int64_t budget = in.memory_budget > 0 ? in.memory_budget : kDefaultEngineMemoryBudget;
    const double per_family = in.friedel ? sym.laue_order() : std::max(1, sym.laue_order() / 2);
    // Records of the whole sphere, with a margin for the estimate and the
    // vectors' growth, twice: the next shell's buckets fill while the sink
    // holds this one.
    const double records = 4.0 * static_cast<double>(estimated_reflections(in)) / per_family + 1.0;
    const double shells = std::ceil(records * static_cast<double>(sizeof(EngineReflection)) / static_cast<double>(budget));
    const int n = static_cast<int>(std::clamp(shells, 1.0, 4096.0));
    std::vector<double> bounds;
    for (int i = 1; i < n; ++i)
        bounds.push_back(limit * std::pow(static_cast<double>(i) / n, 2.0 / 3.0));
    bounds.push_back(limit);
    return bounds;
}

namespace {

// The l of row (h, k) for which q(l) <= limit may hold: the roots of
//   G*33 l^2 + 2 (G*13 h + G*23 k) l + (G*11 h^2 + G*22 k^2 + 2 G*12 h k) = limit,
// widened by one; `inner` narrows instead (l certainly inside).
bool l_range(const std::array<double, 6>& g, int h, int k, double limit, int lmax, bool inner, int& lo, int& hi)
{
    const double a = g[2], b = g[4] * h + g[5] * k, c = g[0] * h * h + g[1] * k * k + 2.0 * g[3] * h * k;
    if (!(a > 0)) {
        if (inner)
            return false;
        lo = -lmax;
        hi = lmax;
        return true;
    }
    const double disc = b * b - a * (c - limit);
    if (inner && !(disc > 0))
        return false;
    const double root = std::sqrt(std::max(disc, 0.0));
    const double from = (-b - root) / a, to = (-b + root) / a;
    if (inner) {
        lo = static_cast<int>(std::max(std::ceil(from) + 1.0, static_cast<double>(-lmax - 1)));
        hi = static_cast<int>(std::min(std::floor(to) - 1.0, static_cast<double>(lmax + 1)));
    } else {
        lo = static_cast<int>(std::max(std::ceil(from) - 1.0, static_cast<double>(-lmax)));
        hi = static_cast<int>(std::min(std::floor(to) + 1.0, static_cast<double>(lmax)));
    }
    return lo <= hi;
}

}  // namespace

void plane_segments(const EngineInput& in, const IndexBounds& bounds, const ReflectionSymmetry& sym, int h,
                    double q_low, double q_high, std::vector<Segment>& out)
{
    const auto& g = in.reciprocal_metric;
    const bool mirror = !in.friedel && !sym.centric();
    for (int k = -bounds.kmax; k <= bounds.kmax; ++k) {
        int lo = 0, hi = 0;
        if (!l_range(g, h, k, q_high, bounds.lmax, false, lo, hi))
            continue;
        int skip_lo = 1, skip_hi = 0;
        if (q_low > 0 && !l_range(g, h, k, q_low, bounds.lmax, true, skip_lo, skip_hi)) {
            skip_lo = 1;
            skip_hi = 0;
        }
        Segment run;
        auto close = [&] {
            if (run.count == 0)
                return;
            out.push_back(run);
            if (mirror)
                out.push_back(Segment{static_cast<int16_t>(-h), static_cast<int16_t>(-k),
                                      -(run.l0 + run.count - 1), run.count, true});
            run.count = 0;
        };
        for (int l = lo; l <= hi; ++l) {
            if (l >= skip_lo && l <= skip_hi) {
                close();
                l = skip_hi;
                continue;
            }
            const double q = inverse_d_squared(g, h, k, l);
            if (q > q_low && q <= q_high && sym.in_asymmetric_unit(h, k, l)) {
                if (run.count == 0) {
                    run.h = static_cast<int16_t>(h);
                    run.k = static_cast<int16_t>(k);
                    run.l0 = l;
                }
                ++run.count;
            } else {
                close();
            }
        }
        close();
    }
}

void LineBuckets::reset(double shell_low, double shell_high, int64_t records)
{
    const size_t buckets = static_cast<size_t>(std::clamp<int64_t>(records / kLineBucketRecords, 1, int64_t{1} << 16));
    q_low = shell_low;
    scale = shell_high > shell_low ? static_cast<double>(buckets) / (shell_high - shell_low) : 0.0;
    parts.resize(buckets);
}

namespace {

// in_line_order, with the spacing compared here where the sort can inline it.
struct LineOrder {
    bool operator()(const EngineReflection& a, const EngineReflection& b) const
    {
        if (a.d != b.d)
            return a.d > b.d;
        return in_line_order(a, b);
    }
};

}  // namespace

void join_line_buckets(const std::vector<LineBuckets*>& sets, int threads, std::vector<EngineReflection>& shell,
                       const std::function<void()>& between)
{
    const size_t buckets = sets.empty() ? 0 : sets.front()->parts.size();
    std::vector<size_t> offsets(buckets + 1, 0);
    for (size_t b = 0; b < buckets; ++b) {
        offsets[b + 1] = offsets[b];
        for (const LineBuckets* set : sets)
            offsets[b + 1] += set->parts[b].size();
    }
    shell.resize(offsets[buckets]);
    in_parallel(buckets, threads, [&](size_t b, int worker) {
        auto at = shell.begin() + static_cast<std::ptrdiff_t>(offsets[b]);
        for (LineBuckets* set : sets) {
            std::vector<EngineReflection>& part = set->parts[b];
            at = std::copy(part.begin(), part.end(), at);
            part.clear();
        }
        std::sort(shell.begin() + static_cast<std::ptrdiff_t>(offsets[b]), at, LineOrder{});
        if (worker == 0 && between)
            between();
    });
}
