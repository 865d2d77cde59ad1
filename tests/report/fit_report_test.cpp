// The fit's JSON report carries exactly the agreed keys, in fractions, with
// the ranking best first; the fit-xy columns are 2 theta, observed,
// calculated, their difference and the background; the summary names the
// strong correlations.
#include <gtest/gtest.h>

#include <cmath>

#include "report/fit_report.h"

namespace {

FitResult small_result()
{
    FitResult r;
    r.rwp = 0.0731, r.rp = 0.058, r.rexp = 0.0571, r.gof = 1.28;
    r.points = 6000, r.parameters = 25, r.iterations = 17, r.converged = true;
    r.profile.zero_shift = -0.0125, r.profile.displacement_mm = 0.031;
    r.profile.u = 0.004, r.profile.v = -0.002, r.profile.w = 0.003, r.profile.x = 0, r.profile.y = 0.05;
    FitPhaseResult p;
    p.file = "La\"B6.cif", p.block = "LaB6";
    p.scale = 2.5, p.weight_fraction = 1;
    p.cell = {4.1569, 4.1569, 4.1569, 90, 90, 90};
    p.cell_esd = {1e-5, 1e-5, 1e-5, 0, 0, std::nan("")};
    r.phases = {p};
    r.two_theta = {20, 20.02};
    r.observed = {100, 250};
    r.calculated = {98.5, 260};
    r.background_curve = {97, 96.5};
    return r;
}

TEST(FitReport, JsonHasTheAgreedKeysAndTheRankingBestFirst)
{
    const std::string json =
        fit_report_json(small_result(), {{"b.cif", "B", 0.2, 3.1, {}}, {"a.cif", "A", 0.0731, 1.28, {}}});
    const std::string expected = R"({
  "Rwp": 0.0731, "Rp": 0.058, "Rexp": 0.0571, "GoF": 1.28,
  "points": 6000, "parameters": 25, "iterations": 17, "converged": true,
  "zero_shift_deg": -0.0125, "displacement_mm": 0.031,
  "profile": {"U": 0.004, "V": -0.002, "W": 0.003, "X": 0, "Y": 0.05},
  "phases": [
    {"file": "La\"B6.cif", "block": "LaB6", "scale": 2.5, "weight_fraction": 1,
     "cell": {"a": 4.1569, "b": 4.1569, "c": 4.1569, "alpha": 90, "beta": 90, "gamma": 90},
     "cell_esd": {"a": 1e-05, "b": 1e-05, "c": 1e-05, "alpha": 0, "beta": 0, "gamma": null}}
  ],
  "ranking": [
    {"file": "a.cif", "block": "A", "Rwp": 0.0731, "GoF": 1.28},
    {"file": "b.cif", "block": "B", "Rwp": 0.2, "GoF": 3.1}
  ]
}
)";
    EXPECT_EQ(json, expected);
    // Without a ranking the key is absent.
    EXPECT_EQ(fit_report_json(small_result()).find("ranking"), std::string::npos);
}

// The correlations go to the summary, the strongest eight with a count of
// the rest; the JSON report stays as agreed.
TEST(FitReport, CorrelationsAreInTheSummaryNotInTheReport)
{
    FitResult r = small_result();
    const std::string json = fit_report_json(r);
    for (int i = 0; i < 10; ++i)
        r.correlations.push_back({"zero", "displacement", i == 0 ? 0.9981 : -0.95});
    EXPECT_EQ(fit_report_json(r), json);
    const std::string summary = fit_summary_text(r);
    EXPECT_NE(summary.find("fit: correlation zero / displacement +0.998\n"), std::string::npos) << summary;
    size_t lines = 0;
    for (size_t at = summary.find("fit: correlation "); at != std::string::npos;
         at = summary.find("fit: correlation ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 8u) << summary;
    EXPECT_NE(summary.find("fit: and 2 more pairs correlated above 0.9\n"), std::string::npos) << summary;
    EXPECT_EQ(fit_summary_text(small_result()).find("correlat"), std::string::npos);
}

TEST(FitReport, XyColumnsAreAngleObservedCalculatedDifferenceBackground)
{
    EXPECT_EQ(fit_xy_text(small_result()), "# two_theta_deg observed calculated difference background\n"
                                           "20.00000 100 98.5 1.5 97\n"
                                           "20.02000 250 260 -10 96.5\n");
}

}  // namespace
