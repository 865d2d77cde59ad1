// Structures from CIF files and answers to the target menu from the command
// line: the run, its transcript and its files are those of the same
// structure typed at the keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

std::string cif(const std::string& name) { return std::string(XRD_TEST_DATA "/cif/") + name + ".cif"; }
std::string keys(const std::string& name) { return read_file(std::string(XRD_TEST_DATA "/cif/") + name + ".in"); }
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

struct CifCase {
    const char* name;
};
void PrintTo(const CifCase& c, std::ostream* os) { *os << c.name; }

class CifFixtures : public ::testing::TestWithParam<CifCase> {};

TEST_P(CifFixtures, RunEqualsTheSameStructureTyped)
{
    const std::string name = GetParam().name;
    const std::string typed_keys = keys(name);
    const BinaryRun typed = run_binary(typed_keys, {"--peaks", "p.csv"});
    // With --cif only the target is typed.
    const BinaryRun read = run_binary(first_line(typed_keys), {"--cif", cif(name), "--peaks", "p.csv"});
    ASSERT_EQ(typed.status, 0) << typed.err;
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_FALSE(typed.report.empty());
    EXPECT_EQ(read.report, typed.report);
    EXPECT_EQ(read_file(read.dir / "p.csv"), read_file(typed.dir / "p.csv"));
    EXPECT_EQ(read.out, typed.out) << "the transcript shows every answer as typed";
    // The notes on standard error name the setting and the system.
    EXPECT_NE(read.err.find("the cell is entered as"), std::string::npos) << read.err;
}

INSTANTIATE_TEST_SUITE_P(Cif, CifFixtures,
                         ::testing::Values(CifCase{"silicon"}, CifCase{"rocksalt"}, CifCase{"magnesium_hcp"},
                                           CifCase{"rutile"}, CifCase{"perovskite"}, CifCase{"zirconia_unique_b"},
                                           CifCase{"zirconia_unique_c"}, CifCase{"triclinic"},
                                           CifCase{"mercury_rhombohedral"}),
                         [](const ::testing::TestParamInfo<CifCase>& info) { return std::string(info.param.name); });

TEST(CifOption, TheUniqueCSettingGivesTheReportOfItsUniqueBTwin)
{
    const BinaryRun b = run_binary("", {"--cif", cif("zirconia_unique_b"), "--target", "Cu"});
    const BinaryRun c = run_binary("", {"--cif", cif("zirconia_unique_c"), "--target", "Cu"});
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(b.report.find("monoclinic"), std::string::npos);
    EXPECT_EQ(c.report, b.report);
}

TEST(CifOption, FilesThatCannotBeEnteredAreRefusedBeforeTheDialogue)
{
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"partial_occupancy", "Cu1"},
        {"spinel_over_capacity", "atoms of O"},
        {"broken", "broken.cif:"},
        {"no_such_file", "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const BinaryRun r = run_binary("", {"--cif", cif(c.file), "--target", "Cu"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(r.dir / "trace.dat"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The coherent model's larger capacity takes the cell the tables cannot.
    const BinaryRun coherent = run_binary("", {"--cif", cif("spinel_over_capacity"), "--target", "Cu", "--coherent"});
    EXPECT_EQ(coherent.status, 0) << coherent.err;
}

TEST(TargetOption, EveryTargetByNameAndSymbolAnswersTheMenu)
{
    // The menu choice each name gives, and the wavelength in the report.
    struct Case {
        const char* name;
        const char* choice;
        const char* wavelength;
    } cases[] = {
        {"copper", "1", "1.540562"},     {"Cu", "1", "1.540562"},    {"chromium", "2", "2.2897"},
        {"CR", "2", "2.2897"},           {"cobalt", "3", "1.788965"}, {"co", "3", "1.788965"},
        {"molybdenum", "4", ".7093"},    {"Mo", "4", ".7093"},       {"tungsten", "5", ".20901"},
        {"W", "5", ".20901"},            {"IRON", "6", "1.936042"},  {"Fe", "6", "1.936042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryRun r = run_binary("\n\n\n0\n", {"--target", c.name});
        EXPECT_EQ(r.report, std::string("target         ") + c.wavelength + " \r\n");
        EXPECT_NE(r.out.find(std::string("7  other (or L wavelengths)  ?") + c.choice + "\n"), std::string::npos)
            << r.out;
    }
    const BinaryRun custom = run_binary("\n\n\n0\n", {"--wavelengths", "1.5,1.6"});
    EXPECT_EQ(custom.report, "target         1.5 \r\n");
    EXPECT_NE(custom.out.find("enter lamda in angstroms1.5\nenter secondary lamda in angstroms1.6\n"), std::string::npos)
        << custom.out;
}

TEST(TargetOption, RefusalsEndBeforeTheDialogue)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--target", "gold"}, {"--wavelengths", "1.5"}, {"--wavelengths", "0,1.5"},
          {"--wavelengths", "1.5,-1"}, {"--wavelengths", "x,y"}, {"--target", "Cu", "--wavelengths", "1,2"}}) {
        const BinaryRun r = run_binary("", args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(CifOption, BatchRunOfTheReadmeExampleWritesItsFiles)
{
    const BinaryRun r = run_binary("", {"--cif", cif("silicon"), "--target", "Cu", "--peaks", "si.csv", "--wav", "si.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.report, read_file(XRD_TEST_DATA "/silicon.trace.dat"));
    EXPECT_TRUE(fs::exists(r.dir / "si.csv"));
    EXPECT_TRUE(fs::exists(r.dir / "si.wav"));
}

}  // namespace
