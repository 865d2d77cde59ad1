#include "report/peak_csv.h"

#include "state/output_writing.h"

#include <cmath>
#include <cstdio>

namespace {

std::string real_text(float v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

}  // namespace

std::string peak_csv_text(const RunState& s)
{
    std::string out =
        "two_theta_1,two_theta_2,d,h,k,l,multiplicity,lorentz_polarisation,intensity_1,intensity_2,"
        "relative_intensity\n";
    const auto n = static_cast<size_t>(peak_number(s));
    for (size_t i = 1; i <= n; ++i) {
        const Peak& p = s.peaks[i];
        const double relative = std::floor(static_cast<double>(p.intensity_1) * 100.0 / static_cast<double>(s.max_intensity));
        out += real_text(p.two_theta_1) + ',' + real_text(p.two_theta_2) + ',' + real_text(p.origin.d) + ',' +
               std::to_string(p.origin.h) + ',' + std::to_string(p.origin.k) + ',' + std::to_string(p.origin.l) + ',' +
               std::to_string(p.origin.multiplicity) + ',' + real_text(p.origin.lorentz_polarisation) + ',' +
               real_text(p.intensity_1) + ',' + real_text(p.intensity_2) + ',' +
               std::to_string(static_cast<long long>(relative)) + '\n';
    }
    return out;
}

void write_peak_csv(RunState& s) { write_output(s, s.peaks_csv, peak_csv_text(s)); }
