#include "model/powder_lines.h"

#include <algorithm>
#include <cmath>

#include "model/bragg.h"
#include "model/coherent_engine_symmetry.h"
#include "model/intensity.h"

namespace {

float pi_single() { return static_cast<float>(4.0 * std::atan(1.0)); }

// 2 theta in degrees as the peak table stores it: theta x 360 / pi.
float two_theta_degrees(float theta) { return static_cast<float>(static_cast<double>(theta) * 360.0 / pi_single()); }

bool names_better(const EngineReflection& a, const EngineReflection& b)
{
    return names_before(MillerIndex{a.h, a.k, a.l}, MillerIndex{b.h, b.k, b.l});
}

// The Lorentz-polarisation factor at the primary angle of spacing d (the
// spacing as a single, as the peak list keeps it).
float factor_at(LineBuilder& b, double d)
{
    const float single = static_cast<float>(d);
    if (single != b.memo_d) {
        b.memo_d = single;
        b.memo_lp = lorentz_polarisation_factor(bragg_theta(b.lambda_1, single));
    }
    return b.memo_lp;
}

// Where the line that begins at `first` ends: its members lie within the
// spacing tolerance and the angle tolerance of the first.
size_t line_end(const LineBuilder& b, const std::vector<EngineReflection>& found, size_t first)
{
    const EngineReflection& anchor = found[first];
    const float anchor_d = static_cast<float>(anchor.d);
    const float anchor_angle = two_theta_degrees(bragg_theta(b.lambda_1, anchor_d));
    size_t end = first + 1;
    for (; end < found.size() && anchor.d - found[end].d <= kSameSpacing * anchor.d; ++end) {
        const float d = static_cast<float>(found[end].d);
        if (d != anchor_d &&
            std::fabs(static_cast<double>(two_theta_degrees(bragg_theta(b.lambda_1, d))) - anchor_angle) > kSameAngle)
            break;
    }
    return end;
}

// The member that names a line: of its strongest family (the members
// within 1 % of its largest |F|^2), the first by the naming rule.
const EngineReflection& line_name(const std::vector<EngineReflection>& found, size_t first, size_t end)
{
    double strongest = 0;
    for (size_t j = first; j < end; ++j)
        strongest = std::max(strongest, found[j].f_squared);
    const EngineReflection* name = nullptr;
    for (size_t j = first; j < end; ++j) {
        const EngineReflection& r = found[j];
        if (strongest - r.f_squared <= kSameFamily * strongest && (!name || names_better(r, *name)))
            name = &r;
    }
    return *name;
}

// Appends the families of a line's members, strongest first; the first is
// the one that names the line.
void add_families(LineBuilder& b, std::vector<EngineReflection> members)
{
    std::sort(members.begin(), members.end(), [](const EngineReflection& x, const EngineReflection& y) {
        return x.f_squared != y.f_squared ? x.f_squared > y.f_squared : names_better(x, y);
    });
    for (size_t i = 0; i < members.size();) {
        const double strongest = members[i].f_squared;
        const EngineReflection* name = &members[i];
        PatternFamily family;
        size_t end = i;
        for (; end < members.size() && strongest - members[end].f_squared <= kSameFamily * strongest; ++end) {
            const EngineReflection& r = members[end];
            family.multiplicity += r.count;
            family.intensity_1 += static_cast<double>(factor_at(b, r.d)) * r.count * r.f_squared;
            if (names_better(r, *name))
                name = &r;
        }
        family.h = name->h;
        family.k = name->k;
        family.l = name->l;
        family.f_squared = name->f_squared;
        family.lorentz_polarisation = factor_at(b, name->d);
        b.families.push_back(family);
        i = end;
    }
}

// The line's angles and factor from the member that names it.
PatternLine line_named_by(LineBuilder& b, const EngineReflection& name)
{
    PatternLine line;
    line.h = name.h;
    line.k = name.k;
    line.l = name.l;
    const float d = static_cast<float>(name.d);
    const float theta_1 = bragg_theta(b.lambda_1, d);
    const float theta_2 = diffracts(b.lambda_2, d) ? bragg_theta(b.lambda_2, d) : theta_1;
    line.d = d;
    line.theta_1 = theta_1;
    line.theta_2 = theta_2;
    line.two_theta_1 = two_theta_degrees(theta_1);
    line.two_theta_2 = two_theta_degrees(theta_2);
    line.lorentz_polarisation = factor_at(b, name.d);
    return line;
}

// The intensities of the last line, now that no other joins it.
void close_last_line(LineBuilder& b)
{
    if (b.lines.empty())
        return;
    PatternLine& line = b.lines.back();
    const float i1 = static_cast<float>(line.lorentz_polarisation * b.same + b.other);
    line.intensity_1 = i1;
    line.intensity_2 = i1 * 0.6f;
}

// Appends a line, or joins it to the last one when both lie at one
// single-precision angle; the stronger members name the joined line.
void place_line(LineBuilder& b, PatternLine line, double same, double other)
{
    std::deque<PatternLine>& lines = b.lines;
    if (lines.empty() || lines.back().two_theta_1 != line.two_theta_1) {
        close_last_line(b);
        b.same = same;
        b.other = other;
        lines.push_back(line);
        return;
    }
    PatternLine& previous = lines.back();
    const bool new_names = line.f_squared / line.multiplicity > previous.f_squared / previous.multiplicity;
    PatternLine& named = new_names ? line : previous;
    const PatternLine& joined = new_names ? previous : line;
    const double joined_same = new_names ? b.same : same, joined_other = new_names ? b.other : other;
    double kept_same = new_names ? same : b.same, kept_other = new_names ? other : b.other;
    if (joined.lorentz_polarisation == named.lorentz_polarisation)
        kept_same += joined_same;
    else
        kept_other += joined.lorentz_polarisation * joined_same;
    kept_other += joined_other;
    named.multiplicity += joined.multiplicity;
    named.f_squared += joined.f_squared;
    named.first_family = previous.first_family;
    named.family_count = previous.family_count + line.family_count;
    previous = named;
    b.same = kept_same;
    b.other = kept_other;
}

// The line of the members [i, end) of `found`.
void add_line(LineBuilder& b, const std::vector<EngineReflection>& found, size_t i, size_t end)
{
    const auto first_family = static_cast<uint32_t>(b.families.size());
    if (b.keep_families)
        add_families(b, std::vector<EngineReflection>(found.begin() + static_cast<std::ptrdiff_t>(i),
                                                      found.begin() + static_cast<std::ptrdiff_t>(end)));
    PatternLine line = line_named_by(b, line_name(found, i, end));
    line.first_family = first_family;
    line.family_count = static_cast<uint32_t>(b.families.size()) - first_family;
    // Members at the line's own spacing take its factor once.
    double same = 0, other = 0;
    for (size_t j = i; j < end; ++j) {
        const EngineReflection& r = found[j];
        line.multiplicity += r.count;
        line.f_squared += r.count * r.f_squared;
        if (static_cast<float>(r.d) == static_cast<float>(line.d))
            same += r.count * r.f_squared;
        else
            other += static_cast<double>(factor_at(b, r.d)) * r.count * r.f_squared;
    }
    place_line(b, line, same, other);
}

// Lines from the runs of `found` from `first` on; returns where the last run
// begins when it is left open.
size_t build(LineBuilder& b, const std::vector<EngineReflection>& found, size_t first, bool last)
{
    for (size_t i = first; i < found.size();) {
        const size_t end = line_end(b, found, i);
        if (end == found.size() && !last)
            return i;
        add_line(b, found, i, end);
        i = end;
    }
    return found.size();
}

// Only what diffracts (the spacing as a single, as the peak list keeps it)
// and is not absent, in order: two passes, the first only reading, the
// second moving a record only when one before it was dropped.
void keep_present(LineBuilder& b, std::vector<EngineReflection>& shell)
{
    // Spacings above this certainly diffract (d > lambda / 2 with a margin).
    const double surely = 0.5 * static_cast<double>(b.lambda_1) * (1.0 + 1e-6);
    auto diffracting = [&](const EngineReflection& r) {
        const float d = static_cast<float>(r.d);
        return (d > surely && d <= std::numeric_limits<float>::max()) || diffracts(b.lambda_1, d);
    };
    for (const EngineReflection& r : shell)
        if (std::isfinite(r.f_squared) && diffracting(r))
            b.largest = std::max(b.largest, r.f_squared);
    const double absent_below = kAbsentShare * b.largest;
    size_t kept = 0;
    for (size_t i = 0; i < shell.size(); ++i) {
        const EngineReflection& r = shell[i];
        // NaN and infinities fail the first two.
        if (!(r.f_squared > 0) || !(r.f_squared >= absent_below) || !std::isfinite(r.f_squared) || !diffracting(r))
            continue;
        b.smallest_kept = std::min(b.smallest_kept, r.f_squared);
        if (kept != i)
            shell[kept] = r;
        ++kept;
    }
    shell.resize(kept);
}

// Ends the run left open by the last shell with the first members of this
// one; returns where the lines of this shell then begin.
size_t close_waiting(LineBuilder& b, const std::vector<EngineReflection>& shell)
{
    if (b.waiting.empty())
        return 0;
    // Only members within the spacing tolerance of its first can join it.
    const double anchor = b.waiting.front().d;
    size_t near = 0;
    while (near < shell.size() && anchor - shell[near].d <= kSameSpacing * anchor)
        ++near;
    const size_t before = b.waiting.size();
    b.waiting.insert(b.waiting.end(), shell.begin(), shell.begin() + static_cast<std::ptrdiff_t>(near));
    const size_t end = line_end(b, b.waiting, 0);
    if (end == b.waiting.size() && near == shell.size())
        return shell.size();  // open still
    add_line(b, b.waiting, 0, end);
    b.waiting.clear();
    return end - before;
}

template <class T>
void move_out(std::deque<T>& from, std::vector<T>& to)
{
    to.reserve(to.size() + from.size());
    while (!from.empty()) {
        to.push_back(from.front());
        from.pop_front();
    }
}

}  // namespace

float bragg_theta(float wavelength, float d)
{
    const double w = wavelength, dd = d;
    return static_cast<float>(std::atan(std::sqrt(w * w / (4.0 * dd * dd - w * w))));
}

void take_shell(LineBuilder& b, std::vector<EngineReflection>& shell)
{
    // The engine hands each shell over in line order (in_line_order); the
    // filter keeps it. The shell follows the run left open as one sequence
    // would, without moving the shell's records behind it.
    keep_present(b, shell);
    const size_t first = close_waiting(b, shell);
    if (!b.waiting.empty())
        return;
    const size_t open = build(b, shell, first, false);
    b.waiting.assign(shell.begin() + static_cast<std::ptrdiff_t>(open), shell.end());
}

void finish_lines(LineBuilder& b)
{
    build(b, b.waiting, 0, true);
    b.waiting.clear();
    close_last_line(b);
    // One allocation each, of the final size, once the shells are gone;
    // the chunks are freed as they are taken.
    move_out(b.lines, b.pattern->lines);
    move_out(b.families, b.pattern->families);
}
