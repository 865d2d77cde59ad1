// A run against a measured pattern, end to end: the real LaB6 standard
// fitted with its structure; a two-phase mixture written by the program
// itself recovered in weight; the right phase ranked first; the refusals
// before anything is computed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/written_pattern.h"

namespace fs = std::filesystem;

namespace {

const std::string kLaB6 = std::string(XRD_SHARED_DATA) + "/measured/";

// The value of "key": in the JSON text from `from` on (a number).
double json_number(const std::string& json, const std::string& key, size_t from = 0)
{
    const size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos)
        return NAN;
    return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

// The JSON's keys as python reads them: top level, profile, a phase, its cell.
std::string json_keys(const fs::path& file)
{
    const fs::path out = file.parent_path() / "keys.txt";
    const std::string cmd = "python3 -c \"import json, sys; d = json.load(open(sys.argv[1])); "
                            "print(list(d)); print(list(d['profile'])); print(list(d['phases'][0])); "
                            "print(list(d['phases'][0]['cell'])); print(list(d['phases'][0]['cell_esd']))\" " +
                            file.string() + " > " + out.string() + " 2>&1";
    std::system(cmd.c_str());
    return read_file(out);
}

TEST(MeasuredRun, TheLaB6StandardFittedWithItsStructure)
{
    if (!fs::exists(kLaB6 + "LaB6_d500_si_psd.xye"))
        GTEST_SKIP() << "no shared measured data at " << kLaB6;
    const BinaryRun r = run_binary("", {"--measured", kLaB6 + "LaB6_d500_si_psd.xye", "--cif", kLaB6 + "LaB6.cif",
                                        "--target", "Cu", "--radius", "337", "--background", "12", "--overall-b",
                                        "--fit-report", "fit.json", "--fit-xy", "fit.xy", "--figure", "fit.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "no dialogue";
    EXPECT_FALSE(fs::exists(r.dir / "trace.dat"));
    const std::string json = read_file(r.dir / "fit.json");
    EXPECT_LE(json_number(json, "Rwp"), 0.087) << json;
    EXPECT_NEAR(json_number(json, "a", json.find("\"cell\"")), 4.15692, 5e-4) << json;
    EXPECT_EQ(json_keys(r.dir / "fit.json"),
              "['Rwp', 'Rp', 'Rexp', 'GoF', 'points', 'parameters', 'iterations', 'converged', 'zero_shift_deg', "
              "'displacement_mm', 'profile', 'phases']\n"
              "['U', 'V', 'W', 'X', 'Y']\n"
              "['file', 'block', 'scale', 'weight_fraction', 'cell', 'cell_esd']\n"
              "['a', 'b', 'c', 'alpha', 'beta', 'gamma']\n"
              "['a', 'b', 'c', 'alpha', 'beta', 'gamma']\n");
    // GoF = Rwp / Rexp.
    EXPECT_NEAR(json_number(json, "GoF"), json_number(json, "Rwp") / json_number(json, "Rexp"), 1e-6);
    // The summary: agreement, how it stopped, refined values with esds.
    EXPECT_NE(r.err.find("Rwp "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("iterations, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cell 4.156"), std::string::npos) << r.err;
    // fit.xy: a header, then 2theta obs calc diff background; diff = obs - calc.
    std::istringstream xy(read_file(r.dir / "fit.xy"));
    std::string header, line;
    std::getline(xy, header);
    EXPECT_EQ(header[0], '#');
    int rows = 0;
    while (std::getline(xy, line)) {
        double t, o, c, d, b;
        std::istringstream row(line);
        ASSERT_TRUE(row >> t >> o >> c >> d >> b) << line;
        // Each column to six significant digits.
        EXPECT_NEAR(d, o - c, 1e-5 * (std::abs(o) + std::abs(c)) + 2e-3) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 17381);
    EXPECT_EQ(read_file(r.dir / "fit.png").substr(1, 3), "PNG");
}

// The pattern of one project structure, written by the program itself with
// counting noise, and with the coherent model's options `model`.
PatternPoints written_pattern(const std::string& cif, const std::string& seed,
                              const std::vector<std::string>& model = {})
{
    std::vector<std::string> args = {"--cif", std::string(XRD_TEST_DATA "/cif/") + cif, "--target", "Cu",
                                     "--coherent", "--pattern", "p.xy", "--range", "20:100:0.02"};
    if (!seed.empty())  // no seed: no noise
        args.insert(args.end(), {"--noise", seed});
    args.insert(args.end(), model.begin(), model.end());
    return pattern_written_by(args);
}

// counts = 100 + k_si I_si + k_nacl I_nacl, two columns.
std::string mixture(double k_si, double k_nacl)
{
    const auto si = written_pattern("silicon.cif", "3"), nacl = written_pattern("rocksalt.cif", "4");
    EXPECT_EQ(si.size(), nacl.size());
    PatternPoints sum;
    for (size_t i = 0; i < si.size() && i < nacl.size(); ++i)
        sum.emplace_back(si[i].first, 100 + k_si * si[i].second + k_nacl * nacl[i].second);
    return "# silicon and rock salt\n" + measured_text(sum);
}

// Hill and Howard: W = S Z M V over the sum. Silicon Z M = 8 x 28.085,
// V = 5.431^3; rock salt Z M = 4 x (22.990 + 35.45), V = 5.64^3.
TEST(MeasuredRun, ATwoPhaseMixtureIsRecoveredInWeight)
{
    const double k_si = 4e-4, k_nacl = 1e-3;
    const double zmv_si = 8 * 28.085 * std::pow(5.431, 3), zmv_nacl = 4 * (22.990 + 35.45) * std::pow(5.64, 3);
    const double w_si = k_si * zmv_si / (k_si * zmv_si + k_nacl * zmv_nacl);
    const std::string data = mixture(k_si, k_nacl);
    const BinaryRun r = run_binary("", {"--measured", "mix.xy", "--cif", XRD_TEST_DATA "/cif/silicon.cif", "--cif",
                                        XRD_TEST_DATA "/cif/rocksalt.cif", "--target", "Cu", "--fit-report", "f.json"},
                                   "printf '%s' '" + data + "' > mix.xy");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = read_file(r.dir / "f.json");
    const size_t second = json.find("rocksalt.cif");
    EXPECT_NEAR(json_number(json, "weight_fraction"), w_si, 0.02) << json;
    EXPECT_NEAR(json_number(json, "weight_fraction", second), 1 - w_si, 0.02) << json;
    EXPECT_NEAR(json_number(json, "a"), 5.431, 1e-3) << json;
    EXPECT_LT(json_number(json, "Rwp"), 0.05) << json;
}

// A pattern drawn with a K-alpha-2 ratio of 0.4 and a crystallite size of
// 80 nm, fitted from the defaults (0.5, no size): the ratio and the size
// come back.
TEST(MeasuredRun, TheKAlpha2RatioAndTheSizeAreRefinedWhenAsked)
{
    const PatternPoints drawn =
        pattern_written_by({"--cif", XRD_TEST_DATA "/cif/silicon.cif", "--target", "Cu", "--coherent", "--pattern",
                         "p.xy", "--range", "20:100:0.02", "--ka2-ratio", "0.4", "--size", "80"});
    ASSERT_FALSE(drawn.empty());
    const std::string data = measured_text(scaled_points(drawn, 50, 5e-4));
    const BinaryRun r = run_binary("", {"--measured", "si.xy", "--cif", XRD_TEST_DATA "/cif/silicon.cif", "--target",
                                        "Cu", "--refine-ka2", "--refine-size"},
                                   "printf '%s' '" + data + "' > si.xy");
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t ratio = r.err.find("K-alpha-2 ratio ");
    ASSERT_NE(ratio, std::string::npos) << r.err;
    EXPECT_NEAR(std::stod(r.err.substr(ratio + 16)), 0.4, 0.02) << r.err;
    const size_t size = r.err.find("fit: size ");
    ASSERT_NE(size, std::string::npos) << r.err;
    EXPECT_NEAR(std::stod(r.err.substr(size + 10)), 80, 8) << r.err;
    // Elsewhere the options belong to a fit.
    const BinaryRun alone = run_binary("", {"--refine-ka2"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--refine-ka2 belongs to the fit of a measured pattern"), std::string::npos) << alone.err;
}

// A noise-free silicon pattern multiplied point by point by Suortti's
// SR(theta), p 0.6 and q 0.4 (SR 0.80 at 2theta 28.4, 0.95 at 88): the fit
// with --roughness holds the model that made it and finds p and q again; the
// fit without cannot bend the intensities and is left far worse. The data
// are noise-free and only rounded, so p and q come back to a few parts in a
// thousand; the bounds below still reject a wrong angle dependence. SR is 1
// at 2theta 180, so the scale is the 5e-4 the pattern was multiplied by.
TEST(MeasuredRun, ASurfaceRoughnessIsRecoveredWhenAsked)
{
    const double p = 0.6, q = 0.4;
    PatternPoints rough_points;
    for (const auto& [t, v] : written_pattern("silicon.cif", "")) {
        const double s = std::sin(t * std::numbers::pi / 360);
        const double sr = (p + (1 - p) * std::exp(-q / s)) / (p + (1 - p) * std::exp(-q));
        rough_points.emplace_back(t, 50 + 5e-4 * v * sr);
    }
    const std::string data = measured_text(rough_points, "%.4f %.4f\n");
    const std::string write = "printf '%s' '" + data + "' > si.xy";
    const std::vector<std::string> fit = {"--measured", "si.xy", "--cif", XRD_TEST_DATA "/cif/silicon.cif",
                                          "--target", "Cu", "--fit-report", "f.json"};
    std::vector<std::string> rough = fit;
    rough.push_back("--roughness");
    const BinaryRun with = run_binary("", rough, write), without = run_binary("", fit, write);
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(without.status, 0) << without.err;
    const size_t at = with.err.find("surface roughness p ");
    ASSERT_NE(at, std::string::npos) << with.err;
    const size_t q_at = with.err.find(" q ", at);
    EXPECT_NEAR(std::stod(with.err.substr(at + 20)), p, 0.01) << with.err;
    EXPECT_NEAR(std::stod(with.err.substr(q_at + 3)), q, 0.02) << with.err;
    const size_t scale = with.err.find("scale ");
    ASSERT_NE(scale, std::string::npos) << with.err;
    EXPECT_NEAR(std::stod(with.err.substr(scale + 6)), 5e-4, 5e-6) << with.err;
    // The report keeps its agreed keys: the roughness is in the summary alone.
    const std::string json = read_file(with.dir / "f.json");
    EXPECT_EQ(json.find("roughness"), std::string::npos) << json;
    const double rwp_with = json_number(json, "Rwp");
    const double rwp_without = json_number(read_file(without.dir / "f.json"), "Rwp");
    EXPECT_LT(rwp_with, 0.2 * rwp_without) << with.err << without.err;
    EXPECT_EQ(without.err.find("surface roughness"), std::string::npos) << without.err;
    const BinaryRun alone = run_binary("", {"--roughness"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--roughness belongs to the fit of a measured pattern"), std::string::npos) << alone.err;
}

// The coherent model's own options apply to the structures of a fit with no
// --coherent: a noise-free pattern written with f' + i f'' (strontium and
// titanium scatter anomalously in copper radiation) or without the
// displacement factors (magnesium's U_iso) is held by the fit given the same
// option, and left far worse by the fit without it.
TEST(MeasuredRun, TheCoherentModelsOptionsApplyWithoutCoherent)
{
    const struct Case {
        const char* cif;
        const char* option;
    } cases[] = {{"perovskite.cif", "--dispersion"}, {"magnesium_hcp.cif", "--no-thermal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::string data;
        char row[80];
        for (const auto& [t, v] : written_pattern(c.cif, "", {c.option})) {
            std::snprintf(row, sizeof row, "%.4f %.3f\n", t, 50 + 5e-4 * v);
            data += row;
        }
        const std::string write = "printf '%s' '" + data + "' > m.xy";
        std::vector<std::string> fit = {"--measured", "m.xy", "--cif", std::string(XRD_TEST_DATA "/cif/") + c.cif,
                                        "--target", "Cu", "--fit-report", "f.json"};
        const BinaryRun without = run_binary("", fit, write);
        fit.push_back(c.option);
        const BinaryRun with = run_binary("", fit, write);
        ASSERT_EQ(with.status, 0) << with.err;
        ASSERT_EQ(without.status, 0) << without.err;
        const double rwp_with = json_number(read_file(with.dir / "f.json"), "Rwp");
        const double rwp_without = json_number(read_file(without.dir / "f.json"), "Rwp");
        EXPECT_LT(rwp_with, 0.2 * rwp_without) << with.err << without.err;
    }
    // Elsewhere they still ask for the coherent model.
    const BinaryRun alone = run_binary("", {"--dispersion"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--dispersion belongs to the coherent model: add --coherent (or --measured FILE)"),
              std::string::npos)
        << alone.err;
}

// Twelve points cannot fix a scale, six background terms, zero,
// displacement, a profile and a cell: the run says so and writes nothing.
TEST(MeasuredRun, AFitWithFewerPointsThanParametersIsRefused)
{
    std::string data;
    for (int i = 0; i < 12; ++i)
        data += std::to_string(28.0 + 0.02 * i) + " " + std::to_string(100 + 10 * (i % 3)) + "\n";
    const BinaryRun r = run_binary("", {"--measured", "few.xy", "--cif", XRD_TEST_DATA "/cif/silicon.cif", "--target",
                                        "Cu", "--fit-report", "f.json"},
                                   "printf '%s' '" + data + "' > few.xy");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("12 points with esd > 0 for"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(r.dir / "f.json"));
}

TEST(MeasuredRun, RankPutsTheRightPhaseFirst)
{
    const std::string data = measured_text(scaled_points(written_pattern("silicon.cif", "5"), 50, 5e-4));
    const BinaryRun r = run_binary("", {"--measured", "si.xy", "--cif", XRD_TEST_DATA "/cif/rocksalt.cif", "--cif",
                                        XRD_TEST_DATA "/cif/silicon.cif", "--cif", XRD_TEST_DATA "/cif/perovskite.cif",
                                        "--target", "Cu", "--rank", "--fit-report", "f.json"},
                                   "printf '%s' '" + data + "' > si.xy");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = read_file(r.dir / "f.json");
    const size_t ranking = json.find("\"ranking\"");
    ASSERT_NE(ranking, std::string::npos) << json;
    const size_t first = json.find("\"file\"", ranking);
    EXPECT_EQ(json.substr(first, json.find(',', first) - first).find("silicon.cif") != std::string::npos, true) << json;
    EXPECT_NE(r.err.find("1. Rwp"), std::string::npos) << r.err;
}

// Keys on standard input: after the fit the overlay's browser steps to the
// second line and back, and the input's end ends it; the transcript on
// standard output gives each line's row with the report's Rwp in per cent,
// then the screen. The outputs and the status are those of a run without
// keys.
TEST(MeasuredRun, KeysOnTheInputBrowseTheOverlay)
{
    const std::string data = measured_text(scaled_points(written_pattern("silicon.cif", "6"), 50, 5e-4));
    const BinaryRun r = run_binary("><", {"--measured", "si.xy", "--cif", XRD_TEST_DATA "/cif/silicon.cif", "--target",
                                          "Cu", "--fit-report", "f.json"},
                                   "printf '%s' '" + data + "' > si.xy");
    ASSERT_EQ(r.status, 0) << r.err;
    char rwp[40];
    std::snprintf(rwp, sizeof rwp, "Rwp=%.2f%%", 100 * json_number(read_file(r.dir / "f.json"), "Rwp"));
    // Silicon's first two lines from 20 degrees: (1 1 1) and (2 2 0).
    const size_t first = r.out.find("hkl= 1 1 1"), second = r.out.find("hkl= 2 2 0"),
                 back = r.out.find("hkl= 1 1 1", second);
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    ASSERT_NE(back, std::string::npos) << r.out;
    EXPECT_LT(first, second);
    EXPECT_NE(r.out.find(rwp), std::string::npos) << rwp << "\n" << r.out;
    EXPECT_NE(r.out.find("line 2 of "), std::string::npos) << r.out;
}

// The run's radiation where it names one (a clash with the file's said),
// else an XRDML file's own (Cu K-alpha-1 1.5406 in the fixture), else
// copper.
TEST(MeasuredRun, TheRadiationIsTheRunsElseTheFilesElseCopper)
{
    const std::string xrdml = XRD_TEST_DATA "/measured/two_scans.xrdml", si = XRD_TEST_DATA "/cif/silicon.cif";
    const struct Case {
        std::vector<std::string> args;
        const char* note;
    } cases[] = {
        {{"--measured", xrdml, "--cif", si, "--target", "Mo"}, "gives lambda1 1.54060 A, the run 0.70930 A: the run's is used"},
        {{"--measured", xrdml, "--cif", si}, "the radiation is " XRD_TEST_DATA "/measured/two_scans.xrdml's own"},
        {{"--measured", XRD_TEST_DATA "/measured/semicolons.csv", "--cif", si}, "copper K-alpha taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The fixtures are a dozen points, too few for the fit's parameters:
        // the radiation is said first, then the run ends with that refusal.
        const BinaryRun r = run_binary("", c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("too few to fit"), std::string::npos) << r.err;
    }
}

// Each refused before anything is computed: one line naming the option or
// file, status 2, nothing left behind.
TEST(MeasuredRun, RefusalsComeBeforeAnythingWithStatusTwo)
{
    const std::string si = XRD_TEST_DATA "/cif/silicon.cif", salt = XRD_TEST_DATA "/cif/rocksalt.cif";
    const struct Case {
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {{"--cif", si, "--cif", salt, "--target", "Cu"}, "--cif"},
        {{"--bank", "2", "--cif", si}, "--bank"},
        {{"--rank", "--cif", si}, "--rank"},
        {{"--measured", "absent.xy", "--cif", si, "--fit-report", "f.json"}, "absent.xy"},
        {{"--measured", "bad.xy", "--cif", si, "--fit-report", "f.json"}, "bad.xy: line 3"},
        {{"--measured", "good.xy"}, "--cif"},
        {{"--measured", "good.xy", "--cif", si, "--background", "0"}, "--background"},
        {{"--measured", "good.xy", "--cif", si, "--peaks", "p.csv"}, "--peaks"},
        {{"--measured", "good.xy", "--cif", si, "--fit-xy", "good.xy"}, "--fit-xy"},
        {{"--measured", "good.xy", "--cif", "absent.cif", "--fit-report", "f.json"}, "absent.cif"},
        // A 3000 A cell has about 4e8 reflections below 13.4 degrees at Cu
        // (4 pi / 3 (2 sin(6.7 deg) / 1.5406 x 3000)^3): more than the model holds.
        {{"--measured", "good.xy", "--cif", "huge.cif", "--fit-report", "f.json"}, "huge.cif: over the measured range, this cell"},
    };
    const std::string huge = "data_huge\\n_cell_length_a 3000\\n_cell_length_b 3000\\n_cell_length_c 3000\\n"
                             "_cell_angle_alpha 90\\n_cell_angle_beta 90\\n_cell_angle_gamma 90\\n"
                             "_symmetry_space_group_name_H-M P1\\nloop_\\n_atom_site_label\\n"
                             "_atom_site_fract_x\\n_atom_site_fract_y\\n_atom_site_fract_z\\nSi1 0 0 0\\n";
    std::string good, bad = "10 5\n10.02 6\n10.01 7\n";
    for (int i = 0; i < 20; ++i)
        good += std::to_string(10 + 0.02 * i) + " " + std::to_string(5 + i % 3) + "\n";
    for (int i = 0; i < 20; ++i)
        bad += std::to_string(11 + 0.02 * i) + " 5\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const BinaryRun r = run_binary("", c.args,
                                       "printf '" + good + "' > good.xy; printf '" + bad + "' > bad.xy; printf '" + huge +
                                           "' > huge.cif");
        EXPECT_EQ(r.status, 2) << r.err;
        // One line (a refused command line is followed by the usage).
        const std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_TRUE(r.err == first || r.err.find("\nusage: ") == first.size() - 1) << r.err;
        EXPECT_EQ(first.rfind("xrdtrace: ", 0), 0u) << r.err;
        EXPECT_NE(first.find(c.names), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(r.dir / "f.json"));
        EXPECT_FALSE(fs::exists(r.dir / "trace.dat"));
    }
}

}  // namespace
