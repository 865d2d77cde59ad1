#include "report/fit_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string number(double x)
{
    if (!std::isfinite(x))
        return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", x);
    return text;
}

std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string cell_object(const CrystalCell& c)
{
    return "{\"a\": " + number(c.a) + ", \"b\": " + number(c.b) + ", \"c\": " + number(c.c) +
           ", \"alpha\": " + number(c.angle_bc) + ", \"beta\": " + number(c.angle_ac) +
           ", \"gamma\": " + number(c.angle_ab) + "}";
}

std::string phase_object(const FitPhaseResult& p)
{
    return "    {\"file\": " + quoted(p.file) + ", \"block\": " + quoted(p.block) + ", \"scale\": " + number(p.scale) +
           ", \"weight_fraction\": " + number(p.weight_fraction) + ",\n     \"cell\": " + cell_object(p.cell) +
           ",\n     \"cell_esd\": " + cell_object(p.cell_esd) + "}";
}

std::string ranking_list(std::vector<FitRankEntry> ranking)
{
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const FitRankEntry& x, const FitRankEntry& y) { return x.rwp < y.rwp; });
    std::string out = "  \"ranking\": [\n";
    for (size_t i = 0; i < ranking.size(); ++i)
        out += "    {\"file\": " + quoted(ranking[i].file) + ", \"block\": " + quoted(ranking[i].block) +
               ", \"Rwp\": " + number(ranking[i].rwp) + ", \"GoF\": " + number(ranking[i].gof) + "}" +
               (i + 1 < ranking.size() ? ",\n" : "\n");
    return out + "  ]";
}

}  // namespace

std::string fit_report_json(const FitResult& r, const std::vector<FitRankEntry>& ranking)
{
    const InstrumentProfile& p = r.profile;
    std::string out = "{\n";
    out += "  \"Rwp\": " + number(r.rwp) + ", \"Rp\": " + number(r.rp) + ", \"Rexp\": " + number(r.rexp) +
           ", \"GoF\": " + number(r.gof) + ",\n";
    out += "  \"points\": " + std::to_string(r.points) + ", \"parameters\": " + std::to_string(r.parameters) +
           ", \"iterations\": " + std::to_string(r.iterations) + ", \"converged\": " +
           (r.converged ? "true" : "false") + ",\n";
    out += "  \"zero_shift_deg\": " + number(p.zero_shift) + ", \"displacement_mm\": " + number(p.displacement_mm) +
           ",\n";
    out += "  \"profile\": {\"U\": " + number(p.u) + ", \"V\": " + number(p.v) + ", \"W\": " + number(p.w) +
           ", \"X\": " + number(p.x) + ", \"Y\": " + number(p.y) + "},\n";
    // The report keeps exactly its agreed keys; the roughness, when refined,
    // is in the summary on standard error.
    out += "  \"phases\": [\n";
    for (size_t i = 0; i < r.phases.size(); ++i)
        out += phase_object(r.phases[i]) + (i + 1 < r.phases.size() ? ",\n" : "\n");
    out += "  ]";
    if (!ranking.empty())
        out += ",\n" + ranking_list(ranking);
    return out + "\n}\n";
}

std::string fit_xy_text(const FitResult& r)
{
    std::string out = "# two_theta_deg observed calculated difference background\n";
    char line[160];
    for (size_t i = 0; i < r.two_theta.size(); ++i) {
        std::snprintf(line, sizeof line, "%.5f %.6g %.6g %.6g %.6g\n", r.two_theta[i], r.observed[i],
                      r.calculated[i], r.observed[i] - r.calculated[i], r.background_curve[i]);
        out += line;
    }
    return out;
}

std::string fit_summary_text(const FitResult& r)
{
    char line[320];
    std::snprintf(line, sizeof line, "fit: Rwp %.4f  Rp %.4f  Rexp %.4f  GoF %.3f  (%d points, %d parameters)\n",
                  r.rwp, r.rp, r.rexp, r.gof, r.points, r.parameters);
    std::string out = line;
    out += "fit: " + std::to_string(r.iterations) + " iterations, " + r.stop_reason + "\n";
    std::snprintf(line, sizeof line, "fit: zero %.4f(%.4f) deg  displacement %.4f(%.4f) mm\n", r.profile.zero_shift,
                  r.profile_esd.zero_shift, r.profile.displacement_mm, r.profile_esd.displacement_mm);
    out += line;
    const InstrumentProfile &f = r.profile, &s = r.profile_esd;
    std::snprintf(line, sizeof line,
                  "fit: profile U %.3g(%.2g) V %.3g(%.2g) W %.3g(%.2g) deg^2  X %.3g(%.2g) Y %.3g(%.2g) deg  "
                  "axial S/L %.3g(%.2g)\n",
                  f.u, s.u, f.v, s.v, f.w, s.w, f.x, s.x, f.y, s.y, f.s_over_l, s.s_over_l);
    out += line;
    // Refined where asked: the size's esd is held as that of 1/size (1/nm),
    // so esd(size) = size^2 esd(1/size).
    if (f.size_nm > 0 && s.size_nm > 0) {
        std::snprintf(line, sizeof line, "fit: size %.4g(%.2g) nm  strain %.3g(%.2g)\n", f.size_nm,
                      f.size_nm * f.size_nm * s.size_nm, f.strain, s.strain);
        out += line;
    }
    if (s.ka2_ratio > 0) {
        std::snprintf(line, sizeof line, "fit: K-alpha-2 ratio %.4f(%.4f)\n", f.ka2_ratio, s.ka2_ratio);
        out += line;
    }
    if (r.roughness_refined) {
        std::snprintf(line, sizeof line, "fit: surface roughness p %.4f(%.4f) q %.4f(%.4f)\n", r.roughness.p,
                      r.roughness_esd.p, r.roughness.q, r.roughness_esd.q);
        out += line;
    }
    // Strongly correlated estimates: their esds alone do not say how far
    // each can go while the others follow. The strongest eight.
    const size_t shown = std::min<size_t>(r.correlations.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        const FitCorrelation& c = r.correlations[i];
        std::snprintf(line, sizeof line, "fit: correlation %s / %s %+.3f\n", c.first.c_str(), c.second.c_str(), c.r);
        out += line;
    }
    if (r.correlations.size() > shown)
        out += "fit: and " + std::to_string(r.correlations.size() - shown) + " more pairs correlated above 0.9\n";
    for (const FitPhaseResult& p : r.phases) {
        const CrystalCell &c = p.cell, &e = p.cell_esd;
        std::snprintf(line, sizeof line,
                      ": scale %.6g(%.2g)  weight fraction %.4f  cell %.5f(%.5f) %.5f(%.5f) %.5f(%.5f) "
                      "%.4f(%.4f) %.4f(%.4f) %.4f(%.4f)\n",
                      p.scale, p.scale_esd, p.weight_fraction, c.a, e.a, c.b, e.b, c.c, e.c, c.angle_bc, e.angle_bc,
                      c.angle_ac, e.angle_ac, c.angle_ab, e.angle_ab);
        out += "fit: " + p.file + " " + p.block + line;
        if (p.overall_b != 0 || p.overall_b_esd != 0) {
            std::snprintf(line, sizeof line, "fit: %s overall B %.4f(%.4f) A^2\n", p.file.c_str(), p.overall_b,
                          p.overall_b_esd);
            out += line;
        }
    }
    return out;
}
