// The reflections both engines compute and the order they hand them over
// in: shells of 1/d within the memory budget, the runs of l of each row of
// (h, k) within a shell and the reciprocal asymmetric unit, and the records
// of a shell put in line order through buckets of spacing.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/coherent_engine.h"
#include "model/coherent_engine_symmetry.h"

// The largest |h|, |k|, |l| within inverse_d_max: floor(a / d_min) + 1,
// and so on (at most INT16_MAX).
struct IndexBounds {
    int hmax = 0, kmax = 0, lmax = 0;
};
IndexBounds index_bounds(const EngineInput& in);

// 1/d^2 = h' G* h.
inline double inverse_d_squared(const std::array<double, 6>& g, int h, int k, int l)
{
    return g[0] * h * h + g[1] * k * k + g[2] * l * l + 2.0 * (g[3] * h * k + g[4] * h * l + g[5] * k * l);
}

// The shells' upper bounds in 1/d^2, equal volumes of reciprocal space,
// few enough records in each to stay within the budget with two shells'
// records held at once (the next shell's filling while the sink holds one,
// or a shell's buckets while they are joined).
std::vector<double> shell_bounds(const EngineInput& in, const ReflectionSymmetry& sym);

// Consecutive l of one row, all in the shell and the asymmetric unit (or,
// `mirror`, the opposites of such a run).
struct Segment {
    int16_t h = 0, k = 0;
    int32_t l0 = 0, count = 0;
    bool mirror = false;
};

// The runs of one shell (q_low, q_high] of 1/d^2 in the rows of one h, in
// order of k, each followed by its opposite without Friedel's law in an
// acentric group.
void plane_segments(const EngineInput& in, const IndexBounds& bounds, const ReflectionSymmetry& sym, int h,
                    double q_low, double q_high, std::vector<Segment>& out);

// Records per bucket of spacing when a shell is put in line order.
constexpr int64_t kLineBucketRecords = 2048;

// The records of one shell in buckets of spacing: bucket b holds the d with
//   floor((1 / d^2 - q_low) B / (q_high - q_low)) = b  (clamped to [0, B)),
// a key that never decreases as d decreases, so that the buckets in turn,
// each sorted, are the shell in line order.
struct LineBuckets {
    double q_low = 0, scale = 0;
    std::vector<std::vector<EngineReflection>> parts;

    // B buckets for about `records` records of the shell (q_low, q_high].
    void reset(double shell_low, double shell_high, int64_t records);
    void add(const EngineReflection& r)
    {
        const double key = std::floor((1.0 / (r.d * r.d) - q_low) * scale);
        const double last = static_cast<double>(parts.size() - 1);
        parts[static_cast<size_t>(std::clamp(key, 0.0, last))].push_back(r);
    }
};

// Several threads' buckets of one shell (all reset alike) joined bucket by
// bucket into `shell`, in the order given, and each sorted, on up to
// `threads` threads: the shell in line order, whatever thread found which
// record. The buckets keep their memory for the next shell. The calling
// thread runs `between` (if given) after each bucket it joins.
void join_line_buckets(const std::vector<LineBuckets*>& sets, int threads, std::vector<EngineReflection>& shell,
                       const std::function<void()>& between = {});
