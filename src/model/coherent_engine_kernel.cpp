#include "model/coherent_engine_kernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "model/fixed_math.h"

// One kernel body, compiled once per instruction set: the eight lanes are
// one AVX-512 register, two AVX2 or four SSE2 registers, and a block of
// atoms keeps its phases in registers while it walks a tile of l, adding
// into the tile's lane sums. No contraction into
// fused multiply-adds (-ffp-contract=off) and no reassociation: each lane's
// arithmetic is the same on every path.

namespace {

typedef double Sse2 __attribute__((vector_size(16)));
typedef double Avx2 __attribute__((vector_size(32)));
typedef double Avx512 __attribute__((vector_size(64)));
constexpr int kTile = 32;  // l per tile: the tile's lane sums stay in L1

template <class V>
[[gnu::always_inline]] inline void load(V& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store(double* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Blocks of eight atoms from j over n l, adding into the tile's lane sums
// acc_re/acc_im (eight per l); V holds Parts of the eight lanes.
template <class V, int Blocks, bool Displaced>
[[gnu::always_inline]] inline void walk_block(const LaneSums& t, size_t j, int n, double* acc_re, double* acc_im)
{
    constexpr int width = sizeof(V) / sizeof(double), parts = kEngineLanes / width, count = Blocks * parts;
    V er[count], ei[count], sr[count], si[count], ra[count], rs[count];
    for (int b = 0; b < count; ++b) {
        const size_t m = j + static_cast<size_t>(width * b);
        load(er[b], t.e_re + m);
        load(ei[b], t.e_im + m);
        load(sr[b], t.step_re + m);
        load(si[b], t.step_im + m);
        if (Displaced) {
            load(ra[b], t.ratio + m);
            load(rs[b], t.ratio_step + m);
        }
    }
    for (int i = 0; i < n; ++i) {
        V a_re[parts], a_im[parts];
        for (int p = 0; p < parts; ++p) {
            load(a_re[p], acc_re + kEngineLanes * static_cast<size_t>(i) + static_cast<size_t>(width * p));
            load(a_im[p], acc_im + kEngineLanes * static_cast<size_t>(i) + static_cast<size_t>(width * p));
        }
        for (int b = 0; b < count; ++b) {
            a_re[b % parts] += er[b];
            a_im[b % parts] += ei[b];
            V nr = er[b] * sr[b] - ei[b] * si[b];
            V ni = er[b] * si[b] + ei[b] * sr[b];
            if (Displaced) {
                nr *= ra[b];
                ni *= ra[b];
                ra[b] *= rs[b];
            }
            er[b] = nr;
            ei[b] = ni;
        }
        for (int p = 0; p < parts; ++p) {
            store(acc_re + kEngineLanes * static_cast<size_t>(i) + static_cast<size_t>(width * p), a_re[p]);
            store(acc_im + kEngineLanes * static_cast<size_t>(i) + static_cast<size_t>(width * p), a_im[p]);
        }
    }
    for (int b = 0; b < count; ++b) {
        const size_t m = j + static_cast<size_t>(width * b);
        store(t.e_re + m, er[b]);
        store(t.e_im + m, ei[b]);
        if (Displaced)
            store(t.ratio + m, ra[b]);
    }
}

[[gnu::always_inline]] inline double lane_total(const double* v)
{
    return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

template <class V, int Blocks, bool Displaced>
[[gnu::always_inline]] inline void sum_tiles(const LaneSums& t)
{
    constexpr size_t wide = kEngineLanes * Blocks;
    for (int i0 = 0; i0 < t.count; i0 += kTile) {
        const int n = std::min(kTile, t.count - i0);
        alignas(64) double acc_re[kTile * kEngineLanes], acc_im[kTile * kEngineLanes];
        std::fill_n(acc_re, static_cast<size_t>(n) * kEngineLanes, 0.0);
        std::fill_n(acc_im, static_cast<size_t>(n) * kEngineLanes, 0.0);
        size_t j = t.begin;
        for (; j + wide <= t.end; j += wide)
            walk_block<V, Blocks, Displaced>(t, j, n, acc_re, acc_im);
        for (; j < t.end; j += kEngineLanes)
            walk_block<V, 1, Displaced>(t, j, n, acc_re, acc_im);
        for (int i = 0; i < n; ++i) {
            t.sum_re[i0 + i] = lane_total(acc_re + kEngineLanes * static_cast<size_t>(i));
            t.sum_im[i0 + i] = lane_total(acc_im + kEngineLanes * static_cast<size_t>(i));
        }
    }
}

template <class V, int Blocks>
[[gnu::always_inline]] inline void sum_any(const LaneSums& t)
{
    if (t.displaced)
        sum_tiles<V, Blocks, true>(t);
    else
        sum_tiles<V, Blocks, false>(t);
}

template <class V>
[[gnu::always_inline]] inline void start_any(const RowStart& t)
{
    constexpr size_t width = sizeof(V) / sizeof(double);
    for (size_t j = 0; j < t.count; j += width) {
        V xr, xi, yr, yi, zr, zi, occ;
        load(xr, t.x_re + j);
        load(xi, t.x_im + j);
        load(yr, t.y_re + j);
        load(yi, t.y_im + j);
        load(zr, t.z_re + j);
        load(zi, t.z_im + j);
        load(occ, t.occupancy + j);
        // occ X^h Y^k Z^l0
        const V pr = xr * yr - xi * yi, pi = xr * yi + xi * yr;
        store(t.e_re + j, occ * (pr * zr - pi * zi));
        store(t.e_im + j, occ * (pr * zi + pi * zr));
    }
}

// fixed_exp in lanes: the same products and sums in the same order, with
// nearest_integer as (v + 1.5 x 2^52) - 1.5 x 2^52 (|v| < 2^51, its sign
// kept) and 2^k from its exponent bits; a lane outside the plain range
// (or NaN) is left to fixed_exp itself.
template <class V>
[[gnu::always_inline]] inline void exp_any(const double* x, double* out, size_t count)
{
    using namespace fixed_exp_terms;
    typedef uint64_t U __attribute__((vector_size(sizeof(V))));
    constexpr size_t width = sizeof(V) / sizeof(double);
    constexpr uint64_t kSign = uint64_t{1} << 63;
    for (size_t j = 0; j < count; j += width) {
        V v;
        load(v, x + j);
        const V scaled = v * kInverseLn2;
        V k = (scaled + 6755399441055744.0) - 6755399441055744.0;
        U k_bits, scaled_bits;
        std::memcpy(&k_bits, &k, sizeof k);
        std::memcpy(&scaled_bits, &scaled, sizeof scaled);
        k_bits = (k_bits & ~kSign) | (scaled_bits & kSign);
        std::memcpy(&k, &k_bits, sizeof k);
        const V r = (v - k * kLn2High) - k * kLn2Low;
        V sum = V{} + kInverseFactorial[13];
        for (int m = 12; m >= 0; --m)
            sum = sum * r + kInverseFactorial[m];
        // k + 1023 (exact) in the low bits of 2^52 + (k + 1023), then
        // moved to the exponent: 2^k.
        const V biased = (k + 1023.0) + 4503599627370496.0;
        U scale_bits;
        std::memcpy(&scale_bits, &biased, sizeof biased);
        scale_bits = (scale_bits - uint64_t{0x4330000000000000}) << 52;
        V scale;
        std::memcpy(&scale, &scale_bits, sizeof scale);
        store(out + j, sum * scale);
        for (size_t i = 0; i < width; ++i)
            if (!(x[j + i] >= kPlainLow && x[j + i] <= kPlainHigh))
                out[j + i] = fixed_exp(x[j + i]);
    }
}

// Blocks of eight atoms per path, the fastest measured on the 20 A / 1024
// atom case: 3 for AVX-512 (32 registers), 2 for AVX2, 1 for SSE2.
// Elsewhere than x86 only the two-lane body, as the compiler builds it.
#if defined(__x86_64__) || defined(__i386__)
#define XRD_X86_PATHS 1
__attribute__((target("avx512f"))) void sum_avx512(const LaneSums& t) { sum_any<Avx512, 3>(t); }
__attribute__((target("avx2"))) void sum_avx2(const LaneSums& t) { sum_any<Avx2, 2>(t); }
__attribute__((target("avx512f"))) void start_avx512(const RowStart& t) { start_any<Avx512>(t); }
__attribute__((target("avx2"))) void start_avx2(const RowStart& t) { start_any<Avx2>(t); }
__attribute__((target("avx512f"))) void exp_avx512(const double* x, double* out, size_t n) { exp_any<Avx512>(x, out, n); }
__attribute__((target("avx2"))) void exp_avx2(const double* x, double* out, size_t n) { exp_any<Avx2>(x, out, n); }
#endif
void sum_sse2(const LaneSums& t) { sum_any<Sse2, 1>(t); }
void start_sse2(const RowStart& t) { start_any<Sse2>(t); }
void exp_sse2(const double* x, double* out, size_t n) { exp_any<Sse2>(x, out, n); }

}  // namespace

bool vector_path_available(VectorPath path)
{
    switch (path) {
#ifdef XRD_X86_PATHS
    case VectorPath::avx512:
        return __builtin_cpu_supports("avx512f");
    case VectorPath::avx2:
        return __builtin_cpu_supports("avx2");
#else
    case VectorPath::avx512:
    case VectorPath::avx2:
        return false;
#endif
    default:
        return true;
    }
}

VectorPath widest_vector_path()
{
    if (vector_path_available(VectorPath::avx512))
        return VectorPath::avx512;
    if (vector_path_available(VectorPath::avx2))
        return VectorPath::avx2;
    return VectorPath::sse2;
}

void sum_lanes(const LaneSums& task, VectorPath path)
{
    if (path == VectorPath::automatic || !vector_path_available(path))
        path = widest_vector_path();
#ifdef XRD_X86_PATHS
    if (path == VectorPath::avx512)
        return sum_avx512(task);
    if (path == VectorPath::avx2)
        return sum_avx2(task);
#endif
    sum_sse2(task);
}

void start_lanes(const RowStart& task, VectorPath path)
{
    if (path == VectorPath::automatic || !vector_path_available(path))
        path = widest_vector_path();
#ifdef XRD_X86_PATHS
    if (path == VectorPath::avx512)
        return start_avx512(task);
    if (path == VectorPath::avx2)
        return start_avx2(task);
#endif
    start_sse2(task);
}

void exp_lanes(const double* x, double* out, size_t count, VectorPath path)
{
    if (path == VectorPath::automatic || !vector_path_available(path))
        path = widest_vector_path();
#ifdef XRD_X86_PATHS
    if (path == VectorPath::avx512)
        return exp_avx512(x, out, count);
    if (path == VectorPath::avx2)
        return exp_avx2(x, out, count);
#endif
    exp_sse2(x, out, count);
}
