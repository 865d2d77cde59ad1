// The arithmetic floor of the coherent direct sum (see floor_sums.h).
//
// Built with -O3 -march=native -ffast-math: a bound may use every
// instruction of the machine and any order of the additions. The blocked
// sums use GCC's vector extensions at the widest width the build targets.
#include "floor/floor_sums.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace {

// The doubles of one vector: the machine's widest (FLOOR_VECTOR_DOUBLES
// overrides it, to compare widths).
#if defined(FLOOR_VECTOR_DOUBLES)
constexpr int kWidth = FLOOR_VECTOR_DOUBLES;
#elif defined(__AVX512F__)
constexpr int kWidth = 8;
#elif defined(__AVX__)
constexpr int kWidth = 4;
#else
constexpr int kWidth = 2;
#endif
using Vec = double __attribute__((vector_size(sizeof(double) * kWidth)));

// Vectors of atoms in one block of the blocked sums: each keeps its phases
// up and down l and its step (6 registers); 4 of them and the sums fit the
// 32 vector registers of AVX-512, 2 the 16 of the others. (On this project's
// AVX-512 machine 4 ran quicker than 2, 6 or 8.)
#if defined(__AVX512F__)
constexpr int kBlockVectors = 4;
#else
constexpr int kBlockVectors = 2;
#endif
// Successive l of one tile of the blocked sums: its lane sums stay in the
// first-level cache.
constexpr int kTile = 64;

Vec load(const double* p)
{
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, Vec v) { std::memcpy(p, &v, sizeof v); }

double lane_sum(Vec v)
{
    double s = 0;
    for (int i = 0; i < kWidth; ++i)
        s += v[i];
    return s;
}

// e^(2 pi i t), the whole turns of t taken off first.
void cis(double turns, double& re, double& im)
{
    const double angle = 2 * std::numbers::pi * (turns - std::nearbyint(turns));
    re = std::cos(angle);
    im = std::sin(angle);
}

// The atoms sorted by curve, each curve's group padded with absent atoms
// (amplitude 0) to whole vectors, and the working arrays of the sums.
struct Layout {
    std::vector<size_t> group_begin;  // group g: [group_begin[g], group_begin[g + 1])
    std::vector<int> group_curve;
    std::vector<double> x, y, z, present;
    std::vector<double> step_re, step_im, back_im;  // e^(2 pi i z), and -Im for l downwards
    std::vector<double> y_step_re, y_step_im;        // e^(2 pi i y)
    std::vector<double> plane_re, plane_im;          // e^(2 pi i h x) (0 when absent)
    std::vector<double> row_re, row_im;              // e^(2 pi i k y)
    std::vector<double> up_re, up_im, down_re, down_im;  // the walks' phases
};

Layout make_layout(const FloorCell& cell)
{
    Layout layout;
    auto resize = [&](size_t n) {
        for (auto* v : {&layout.x, &layout.y, &layout.z, &layout.present, &layout.step_re, &layout.step_im,
                        &layout.back_im, &layout.y_step_re, &layout.y_step_im, &layout.plane_re,
                        &layout.plane_im, &layout.row_re, &layout.row_im, &layout.up_re, &layout.up_im,
                        &layout.down_re, &layout.down_im})
            v->resize(n, 0.0);
    };
    layout.group_begin.push_back(0);
    for (int curve = 0; curve < static_cast<int>(cell.curves.size()); ++curve) {
        size_t n = layout.x.size();
        for (const FloorAtom& atom : cell.atoms) {
            if (atom.curve != curve)
                continue;
            resize(n + 1);
            layout.x[n] = atom.x;
            layout.y[n] = atom.y;
            layout.z[n] = atom.z;
            layout.present[n] = 1;
            ++n;
        }
        if (n == layout.group_begin.back())
            continue;
        resize((n + kWidth - 1) / kWidth * kWidth);
        layout.group_begin.push_back(layout.x.size());
        layout.group_curve.push_back(curve);
    }
    for (size_t j = 0; j < layout.x.size(); ++j) {
        cis(layout.z[j], layout.step_re[j], layout.step_im[j]);
        layout.back_im[j] = -layout.step_im[j];
        cis(layout.y[j], layout.y_step_re[j], layout.y_step_im[j]);
    }
    return layout;
}

// The largest n >= 0 with n^2 q <= rest (0 when rest <= 0).
int largest_index(double rest, double q)
{
    if (!(rest > 0))
        return 0;
    int n = static_cast<int>(std::sqrt(rest / q));
    while (static_cast<double>(n + 1) * (n + 1) * q <= rest)
        ++n;
    while (n > 0 && static_cast<double>(n) * n * q > rest)
        --n;
    return n;
}

// One walk along l: `count` successive reflections from the phases p,
// stepping by w; f[g * stride + t] is group g's curve at the walk's t-th
// reflection; |F|^2 into out[t].
struct Walk {
    double* p_re;
    double* p_im;
    const double* w_re;
    const double* w_im;
    int count;
    const double* f;
    int stride;
    double* out;
};

void walk_plain(const Layout& layout, const Walk& walk)
{
    double* __restrict p_re = walk.p_re;
    double* __restrict p_im = walk.p_im;
    const double* __restrict w_re = walk.w_re;
    const double* __restrict w_im = walk.w_im;
    for (int t = 0; t < walk.count; ++t) {
        double f_re = 0, f_im = 0;
        for (size_t g = 0; g + 1 < layout.group_begin.size(); ++g) {
            double s_re = 0, s_im = 0;
            for (size_t j = layout.group_begin[g]; j < layout.group_begin[g + 1]; ++j) {
                const double r = p_re[j], i = p_im[j];
                s_re += r;
                s_im += i;
                p_re[j] = r * w_re[j] - i * w_im[j];
                p_im[j] = r * w_im[j] + i * w_re[j];
            }
            const double f = walk.f[g * static_cast<size_t>(walk.stride) + static_cast<size_t>(t)];
            f_re += f * s_re;
            f_im += f * s_im;
        }
        walk.out[t] = f_re * f_re + f_im * f_im;
    }
}

// The lane sums of one tile of a row, up (l = t0 + t) and down
// (l = -1 - t0 - t).
struct TileSums {
    Vec up_re[kTile], up_im[kTile], down_re[kTile], down_im[kTile];
    void clear(int count)
    {
        for (Vec* v : {up_re, up_im, down_re, down_im})
            std::fill(v, v + count, Vec{});
    }
};

// K vectors of atoms from index j along one tile of a row: the `both` first
// l walked up and down at once, up to `count` upwards only. Their phases and
// steps stay in registers; each l's sum over the block is added into the
// lane sums. The first tile of the row starts the phases from the plane's
// and row's, a = e^(2 pi i (h x + k y)) (up from a, down from a e^(-2 pi i z))
// and steps the row's to k + 1; when more tiles follow, the phases are kept.
template <int K>
void block_row_tile(Layout& lay, size_t j, bool first, bool more, int both, int count, TileSums& sums)
{
    Vec ur[K], ui[K], dr[K], di[K], wr[K], wi[K];
#pragma GCC unroll 8
    for (int q = 0; q < K; ++q) {
        const size_t at = j + static_cast<size_t>(q * kWidth);
        wr[q] = load(lay.step_re.data() + at);
        wi[q] = load(lay.step_im.data() + at);
        if (first) {
            const Vec pr = load(lay.plane_re.data() + at), pi = load(lay.plane_im.data() + at);
            const Vec rr = load(lay.row_re.data() + at), ri = load(lay.row_im.data() + at);
            const Vec yr = load(lay.y_step_re.data() + at), yi = load(lay.y_step_im.data() + at);
            ur[q] = pr * rr - pi * ri;
            ui[q] = pr * ri + pi * rr;
            dr[q] = ur[q] * wr[q] + ui[q] * wi[q];
            di[q] = ui[q] * wr[q] - ur[q] * wi[q];
            store(lay.row_re.data() + at, rr * yr - ri * yi);
            store(lay.row_im.data() + at, rr * yi + ri * yr);
        } else {
            ur[q] = load(lay.up_re.data() + at);
            ui[q] = load(lay.up_im.data() + at);
            dr[q] = load(lay.down_re.data() + at);
            di[q] = load(lay.down_im.data() + at);
        }
    }
    int t = 0;
    for (; t < both; ++t) {
        Vec a = ur[0], b = ui[0], c = dr[0], d = di[0];
#pragma GCC unroll 8
        for (int q = 1; q < K; ++q) {
            a += ur[q];
            b += ui[q];
            c += dr[q];
            d += di[q];
        }
        sums.up_re[t] += a;
        sums.up_im[t] += b;
        sums.down_re[t] += c;
        sums.down_im[t] += d;
#pragma GCC unroll 8
        for (int q = 0; q < K; ++q) {
            const Vec up_re = ur[q] * wr[q] - ui[q] * wi[q];
            ui[q] = ur[q] * wi[q] + ui[q] * wr[q];
            ur[q] = up_re;
            const Vec down_re = dr[q] * wr[q] + di[q] * wi[q];
            di[q] = di[q] * wr[q] - dr[q] * wi[q];
            dr[q] = down_re;
        }
    }
    for (; t < count; ++t) {
        Vec a = ur[0], b = ui[0];
#pragma GCC unroll 8
        for (int q = 1; q < K; ++q) {
            a += ur[q];
            b += ui[q];
        }
        sums.up_re[t] += a;
        sums.up_im[t] += b;
#pragma GCC unroll 8
        for (int q = 0; q < K; ++q) {
            const Vec up_re = ur[q] * wr[q] - ui[q] * wi[q];
            ui[q] = ur[q] * wi[q] + ui[q] * wr[q];
            ur[q] = up_re;
        }
    }
    if (!more)
        return;
#pragma GCC unroll 8
    for (int q = 0; q < K; ++q) {
        const size_t at = j + static_cast<size_t>(q * kWidth);
        store(lay.up_re.data() + at, ur[q]);
        store(lay.up_im.data() + at, ui[q]);
        store(lay.down_re.data() + at, dr[q]);
        store(lay.down_im.data() + at, di[q]);
    }
}

// One row of the blocked sums: `up` reflections from l = 0 upwards and
// `down` (up or up - 1) from l = -1 downwards, in tiles of l; f[g * stride +
// n] is group g's curve at |l| = n; |F|^2 into out_up[t] (l = t) and
// out_down[t] (l = -1 - t).
void walk_row_blocked(Layout& lay, int up, int down, const double* f, int stride, double* out_up,
                      double* out_down)
{
    TileSums total, group;
    for (int t0 = 0; t0 < up; t0 += kTile) {
        const int count = std::min(kTile, up - t0);
        const int both = std::clamp(down - t0, 0, count);
        const bool first = t0 == 0, more = t0 + kTile < up;
        total.clear(count);
        for (size_t g = 0; g + 1 < lay.group_begin.size(); ++g) {
            group.clear(count);
            size_t j = lay.group_begin[g];
            const size_t end = lay.group_begin[g + 1];
            for (; j + kBlockVectors * kWidth <= end; j += kBlockVectors * kWidth)
                block_row_tile<kBlockVectors>(lay, j, first, more, both, count, group);
            for (; j < end; j += kWidth)
                block_row_tile<1>(lay, j, first, more, both, count, group);
            const double* fg = f + g * static_cast<size_t>(stride) + static_cast<size_t>(t0);
            for (int t = 0; t < count; ++t) {
                total.up_re[t] += fg[t] * group.up_re[t];
                total.up_im[t] += fg[t] * group.up_im[t];
            }
            for (int t = 0; t < both; ++t) {
                total.down_re[t] += fg[t + 1] * group.down_re[t];
                total.down_im[t] += fg[t + 1] * group.down_im[t];
            }
        }
        for (int t = 0; t < count; ++t) {
            const double f_re = lane_sum(total.up_re[t]), f_im = lane_sum(total.up_im[t]);
            out_up[t0 + t] = f_re * f_re + f_im * f_im;
        }
        for (int t = 0; t < both; ++t) {
            const double f_re = lane_sum(total.down_re[t]), f_im = lane_sum(total.down_im[t]);
            out_down[t0 + t] = f_re * f_re + f_im * f_im;
        }
    }
}

// The row's curves: f[g * (top + 1) + n] at l = +-n, n = 0..top.
void row_curves(const FloorCell& cell, const Layout& layout, double hk_term, double q_l, int top,
                std::vector<double>& f)
{
    const size_t stride = static_cast<size_t>(top) + 1;
    f.resize(layout.group_curve.size() * stride);
    for (size_t g = 0; g < layout.group_curve.size(); ++g) {
        const FloorCurve& curve = cell.curves[static_cast<size_t>(layout.group_curve[g])];
        double* out = f.data() + g * stride;
        for (size_t n = 0; n < stride; ++n) {
            const double s2 = 0.25 * (hk_term + static_cast<double>(n * n) * q_l);
            double v = curve.c;
            for (int i = 0; i < 4; ++i)
                v += curve.a[static_cast<size_t>(i)] * std::exp(-curve.b[static_cast<size_t>(i)] * s2);
            out[n] = v;
        }
    }
}

struct Tally {
    FloorResult result;
    std::vector<FloorReflection>* record;
    void add(int h, int k, int l0, int direction, const double* f2, int count)
    {
        for (int t = 0; t < count; ++t) {
            result.sum_f_squared += f2[t];
            if (record)
                record->push_back({h, k, l0 + direction * t, f2[t]});
        }
        result.reflections += count;
    }
};

// The phases at the start of row (h, k), a = e^(2 pi i (h x + k y)): l = 0
// upwards and l = -1 downwards (a e^(-2 pi i z)); then e^(2 pi i k y) stepped
// to k + 1.
void start_row_arrays(size_t n, const double* __restrict plane_re, const double* __restrict plane_im,
                      const double* __restrict step_re, const double* __restrict step_im,
                      const double* __restrict y_re, const double* __restrict y_im, double* __restrict row_re,
                      double* __restrict row_im, double* __restrict up_re, double* __restrict up_im,
                      double* __restrict down_re, double* __restrict down_im)
{
    for (size_t j = 0; j < n; ++j) {
        const double a_re = plane_re[j] * row_re[j] - plane_im[j] * row_im[j];
        const double a_im = plane_re[j] * row_im[j] + plane_im[j] * row_re[j];
        up_re[j] = a_re;
        up_im[j] = a_im;
        down_re[j] = a_re * step_re[j] + a_im * step_im[j];
        down_im[j] = a_im * step_re[j] - a_re * step_im[j];
        const double next_re = row_re[j] * y_re[j] - row_im[j] * y_im[j];
        row_im[j] = row_re[j] * y_im[j] + row_im[j] * y_re[j];
        row_re[j] = next_re;
    }
}

void start_row(Layout& lay)
{
    start_row_arrays(lay.x.size(), lay.plane_re.data(), lay.plane_im.data(), lay.step_re.data(),
                     lay.step_im.data(), lay.y_step_re.data(), lay.y_step_im.data(), lay.row_re.data(),
                     lay.row_im.data(), lay.up_re.data(), lay.up_im.data(), lay.down_re.data(),
                     lay.down_im.data());
}

// The rows (h, k) of one plane h, k from its lowest value up, each walked
// from l = 0 upwards and from l = -1 downwards (on the axis h = k = 0 only
// l > 0 is kept).
void sum_plane(const FloorCell& cell, Layout& lay, int h, double r2, FloorMode mode, Tally& tally,
               std::vector<double>& f, std::vector<double>& f2_up, std::vector<double>& f2_down)
{
    const double q_h = 1 / (cell.a * cell.a), q_k = 1 / (cell.b * cell.b), q_l = 1 / (cell.c * cell.c);
    const double rest_h = r2 - h * h * q_h;
    const int k_top = largest_index(rest_h, q_k);
    const int k_low = h == 0 ? 0 : -k_top;
    for (size_t j = 0; j < lay.x.size(); ++j) {
        cis(h * lay.x[j], lay.plane_re[j], lay.plane_im[j]);
        lay.plane_re[j] *= lay.present[j];
        lay.plane_im[j] *= lay.present[j];
        cis(k_low * lay.y[j], lay.row_re[j], lay.row_im[j]);
    }
    for (int k = k_low; k <= k_top; ++k) {
        const double hk_term = h * h * q_h + k * k * q_k;
        const int l_top = largest_index(rest_h - k * k * q_k, q_l);
        const bool axis = h == 0 && k == 0;
        row_curves(cell, lay, hk_term, q_l, l_top, f);
        const int up = l_top + 1, down = axis ? 0 : l_top;
        f2_up.resize(static_cast<size_t>(up));
        f2_down.resize(static_cast<size_t>(up));
        if (mode == FloorMode::plain) {
            start_row(lay);
            walk_plain(lay, {lay.up_re.data(), lay.up_im.data(), lay.step_re.data(), lay.step_im.data(), up,
                             f.data(), up, f2_up.data()});
            walk_plain(lay, {lay.down_re.data(), lay.down_im.data(), lay.step_re.data(), lay.back_im.data(),
                             down, f.data() + 1, up, f2_down.data()});
        } else {
            walk_row_blocked(lay, up, down, f.data(), up, f2_up.data(), f2_down.data());
        }
        if (axis)  // (0, 0, 0) left out
            tally.add(h, k, 1, 1, f2_up.data() + 1, up - 1);
        else
            tally.add(h, k, 0, 1, f2_up.data(), up);
        tally.add(h, k, -1, -1, f2_down.data(), down);
    }
}

}  // namespace

FloorCurve floor_curve(const std::string& symbol)
{
    // a1 a2 a3 a4, b1 b2 b3 b4, c (International Tables Vol. C, Table 6.1.1.4).
    if (symbol == "C")
        return {{2.31, 1.02, 1.5886, 0.865}, {20.8439, 10.2075, 0.5687, 51.6512}, 0.2156};
    if (symbol == "N")
        return {{12.2126, 3.1322, 2.0125, 1.1663}, {0.0057, 9.8933, 28.9975, 0.5826}, -11.529};
    if (symbol == "O")
        return {{3.0485, 2.2868, 1.5463, 0.867}, {13.2771, 5.7011, 0.3239, 32.9089}, 0.2508};
    if (symbol == "S")
        return {{6.9053, 5.2034, 1.4379, 1.5863}, {1.4679, 22.2151, 0.2536, 56.172}, 0.8669};
    if (symbol == "Fe")
        return {{11.7695, 7.3573, 3.5222, 2.3045}, {4.7611, 0.3072, 15.3535, 76.8805}, 1.0369};
    throw std::invalid_argument("no curve for " + symbol);
}

double floor_curve_value(const FloorCurve& curve, double s_squared)
{
    double v = curve.c;
    for (size_t i = 0; i < 4; ++i)
        v += curve.a[i] * std::exp(-curve.b[i] * s_squared);
    return v;
}

int floor_vector_width() { return kWidth; }

FloorResult floor_structure_factors(const FloorCell& cell, double inverse_d_max, FloorMode mode,
                                    std::vector<FloorReflection>* record)
{
    Layout layout = make_layout(cell);
    Tally tally{{}, record};
    const double r2 = inverse_d_max * inverse_d_max;
    const int h_top = largest_index(r2, 1 / (cell.a * cell.a));
    std::vector<double> f, f2_up, f2_down;
    for (int h = 0; h <= h_top; ++h)
        sum_plane(cell, layout, h, r2, mode, tally, f, f2_up, f2_down);
    return tally.result;
}
