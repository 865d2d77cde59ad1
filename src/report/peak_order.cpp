#include "report/peak_order.h"

#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "console/number_text.h"
#include "numeric/rounding.h"
#include "state/peak_text.h"

namespace {

// Marks a peak already taken: above every bound the selection can hold.
constexpr float kTaken = 185;
constexpr int16_t kStartBound = 180;

}  // namespace

void order_peaks(RunState& s)
{
    const auto n = static_cast<int16_t>(peak_number(s));  // at most 89 here

    // Selection: each pass takes the last entry whose angle is below the
    // running bound at the moment it is compared; the bound follows the
    // angle rounded to a whole degree, so peaks within half a degree of each
    // other may come out in either order.
    int16_t k = 0;
    for (int16_t i = 1; i <= n; ++i) {
        int16_t m = kStartBound;
        for (int16_t j = 1; j <= n; ++j) {
            const float a = s.peaks[static_cast<size_t>(j)].two_theta_1;
            if (a < static_cast<float>(m)) {
                m = static_cast<int16_t>(round_half_even(a));
                k = j;
            }
        }
        Peak& taken = s.peaks[static_cast<size_t>(k)];
        OrderedPeak& o = s.ordered[static_cast<size_t>(i)];
        o.two_theta_1 = taken.two_theta_1;
        o.two_theta_2 = taken.two_theta_2;
        o.line = taken.line;
        o.intensity_1 = taken.intensity_1;
        o.intensity_2 = taken.intensity_2;
        o.origin = taken.origin;
        taken.two_theta_1 = kTaken;
    }

    // Copy-back in the new order; multiplicity and Lorentz-polarisation
    // factor stay with their entries, nothing reads them any more.
    for (int16_t i = 1; i <= n; ++i) {
        const OrderedPeak& o = s.ordered[static_cast<size_t>(i)];
        Peak& p = s.peaks[static_cast<size_t>(i)];
        p.two_theta_1 = o.two_theta_1;
        p.line = o.line;
        p.two_theta_2 = o.two_theta_2;
        p.intensity_1 = o.intensity_1;
        p.intensity_2 = o.intensity_2;
        p.origin = o.origin;

        report_peak_line(s, p);
    }
}

void report_peak_line(RunState& s, Peak& p)
{
    // Per cent of the strongest peak, cut down to a whole number.
    const double relative =
        std::floor(static_cast<double>(p.intensity_1) * 100.0 / static_cast<double>(s.max_intensity));
    if (p.cut_1 >= 0 && relative >= 0 && relative <= INT16_MAX) {
        // A compact line keeps the per cent, not the text.
        p.relative = static_cast<int16_t>(relative);
        print_item(s.console, Dest::Report, peak_line_of(p), Ending::EndOfLine);
        return;
    }
    if (p.cut_1 >= 0) {
        p.line = peak_line_of(p);
        p.cut_1 = p.cut_2 = -1;
    }
    p.line += number_text(static_cast<float>(relative)) + "  ";
    print_item(s.console, Dest::Report, p.line, Ending::EndOfLine);
}

void report_lines_in_order(RunState& s)
{
    const int32_t n = peak_number(s);
    for (int32_t i = 1; i <= n; ++i)
        report_peak_line(s, s.peaks[static_cast<size_t>(i)]);
}
