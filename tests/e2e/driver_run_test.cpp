// The binary in scripted mode: report bytes, transcript and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "support/run_binary.h"
#include "support/text.h"

namespace {

const std::string kTargetLine = std::string("target") + std::string(8, ' ') + " 1.540562 \r\n";

// The error screen stays on the screen as the last thing shown, and the run
// is a failure: status 1 and one line saying why.
TEST(DriverRun, ARunWithoutElementsWritesFiveLinesAndEndsOnTheErrorScreen)
{
    const BinaryRun r = run_binary("1\n\n\n\n5\n\n\n0\n0\n");
    EXPECT_EQ(r.status, 1);
    const std::string cell =
        pad("a 5 ", 14) + pad("b 5 ", 14) + pad("c 5 ", 14) + pad(" 90 ", 14) + pad(" 90 ", 14) + " 90 \r\n";
    EXPECT_EQ(r.report, kTargetLine + cell + "cubic\r\n" + pad("atom per unit cell", 28) + " 0 \r\n" +
                            "2theta1    2theta2     h k l        I\r\n");
    EXPECT_EQ(count_of(r.out, " You have made a major mistake \n"), 13u);
    EXPECT_EQ(count_of(r.out, "       GOTO UNO      \n"), 13u);
    EXPECT_EQ(r.err, "xrdtrace: no reflection has any intensity: no pattern was drawn\n");
}

TEST(DriverRun, TranscriptShowsTheStartUpScreenMenuAndEntries)
{
    const BinaryRun r = run_binary("2.6\n\n\n\n0\n");
    EXPECT_EQ(r.status, 0);
    const std::string menu =
        " checking data sets, please wait\n"
        " enter the number of target material (K wavelengths)\n"
        "1  copper\n2  chromium\n3  cobalt\n4  moly\n5  tungsten\n6  Iron\n"
        "7  other (or L wavelengths)  ?2.6\n"
        "enter the lattice angles in degrees, default is in parens()\n"
        "alpha <b,c>    beta <a,b>    gamma<a,c>\n"
        "ALPHA(90)  \nBETA(90)   \nGAMMA(90)  \n\n"
        "enter only the needed lattice lengths in angstroms\n"
        "a  0\n";
    ASSERT_GE(r.out.size(), menu.size());
    EXPECT_EQ(r.out.substr(r.out.size() - menu.size()), menu);
    EXPECT_EQ(r.report, std::string("target") + std::string(8, ' ') + " 1.788965 \r\n");  // 2.6 rounds to 3: cobalt
}

TEST(DriverRun, AZeroLengthEndsTheRunWithTheTargetLineOnly)
{
    const BinaryRun r = run_binary("1\n\n\n\n0\nthis is never read\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report, kTargetLine);
    EXPECT_EQ(r.out.find("b  "), std::string::npos);
}

TEST(DriverRun, InputEndingAtAPromptStopsWithStatusOne)
{
    const BinaryRun r = run_binary("1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "xrdtrace: input ended at prompt \"ALPHA(90)  \"\n");
    EXPECT_EQ(r.report, kTargetLine);
    const std::string tail = "gamma<a,c>\nALPHA(90)  ";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(DriverRun, AnOldReportIsReplacedCompletely)
{
    const BinaryRun r = run_binary("1\n\n\n\n0\n", {}, "head -c 20000 /dev/zero | tr '\\0' x > trace.dat");
    EXPECT_EQ(r.report, kTargetLine);
}

TEST(DriverRun, AReportThatCannotBeCreatedOrWrittenStopsTheRun)
{
    struct Case {
        const char* setup;
        const char* cause;
    };
    for (const Case c : {Case{"mkdir trace.dat", "Is a directory"}, Case{"ln -s /dev/full trace.dat", "No space left on device"}}) {
        const BinaryRun r = run_binary("1\n\n\n\n5\n\n\n0\n0\n", {}, c.setup);
        EXPECT_NE(r.status, 0) << c.setup;
        EXPECT_NE(r.out.find(c.cause), std::string::npos) << c.setup << "\n" << r.out;
        EXPECT_NE(r.out.find("trace.dat"), std::string::npos) << c.setup;
        EXPECT_NE(r.out.find("\nHit any key to return to system\n"), std::string::npos) << c.setup;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.setup;
        EXPECT_EQ(r.out.find("You have made a major mistake"), std::string::npos) << c.setup;
    }
}

// The folder of the report is removed while the program waits at a prompt:
// the report is lost, and the run must say so rather than end as a success.
TEST(DriverRun, AReportRemovedDuringTheRunIsAFailure)
{
    const TempFolder folder("xrdtrace-gone");
    const std::string d = folder.path.string();
    // The rest of the input is sent only once the folder is gone, and the
    // folder is removed only once the report exists, whatever the load.
    const std::string run = d + "/run";
    const std::string script = "cd " + run + " && { printf '1\\n\\n\\n\\n'; while [ -e " + run +
                               " ]; do sleep 0.05; done; printf '5.431\\n\\n\\n1\\n1\\n14\\n0,0,0\\n'; } | " XRD_BINARY
                               " > " + d + "/out 2> " + d + "/err &\nwhile [ ! -e " + run +
                               "/trace.dat ]; do sleep 0.05; done; sleep 0.2; rm -rf " + run + "; wait $!";
    ASSERT_EQ(std::system(("mkdir " + d + "/run").c_str()), 0);
    {
        std::ofstream(d + "/script.sh") << script << "\n";
    }
    const int status = std::system(("bash " + d + "/script.sh").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string out = read_file(d + "/out");
    EXPECT_NE(out.find("the file was removed"), std::string::npos) << out;
    EXPECT_NE(out.find("Hit any key to return to system"), std::string::npos) << out;
    EXPECT_NE(read_file(d + "/err").find("cannot keep trace.dat"), std::string::npos);
}

// With standard output closed, the report must not be opened on descriptor
// 1 and receive the transcript.
TEST(DriverRun, AClosedStandardOutputLeavesTheReportAlone)
{
    const TempFolder folder("xrdtrace-closed");
    const std::string d = folder.path.string();
    const int status = std::system(("cd " + d + " && cat " XRD_TEST_DATA "/silicon.in | " XRD_BINARY " >&- 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(d + "/trace.dat"), read_file(XRD_TEST_DATA "/silicon.trace.dat"));
}

// A transcript, help or version text that cannot be written (a full disk)
// is a failure: status 1 and one line saying so. The report is complete.
TEST(DriverRun, StandardOutputThatCannotBeWrittenIsAFailure)
{
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "xrdtrace: cannot write the transcript to standard output: No space left on device\n"},
        {"--help", "xrdtrace: cannot write to standard output: No space left on device\n"},
        {"--version", "xrdtrace: cannot write to standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const TempFolder folder("xrdtrace-full");
        const std::string d = folder.path.string();
        const int status = std::system(("cd " + d + " && " XRD_BINARY " " + c.args + " < " XRD_TEST_DATA
                                        "/silicon.in > /dev/full 2> err")
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(read_file(d + "/err"), c.message);
        if (*c.args == '\0') {
            EXPECT_EQ(read_file(d + "/trace.dat"), read_file(XRD_TEST_DATA "/silicon.trace.dat"));
        }
    }
}

TEST(DriverRun, CommandLineOptions)
{
    const BinaryRun help = run_binary("", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--peaks FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    const BinaryRun version = run_binary("", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("xrdtrace ", 0), 0u);
    const BinaryRun bad = run_binary("", {"--frobnicate"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option '--frobnicate'"), std::string::npos);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.report, "");  // nothing was started
}

}  // namespace

namespace {

// While the loop runs, each peak shows on the screen in table order with its
// primary intensity from column 43 (values from tests/tools/reference_report.py).
TEST(DriverRun, PeaksAreListedOnTheScreenInTableOrderWithTheirPrimaryIntensity)
{
    const BinaryRun r = run_binary(read_file(XRD_TEST_DATA "/iron_bcc.in"));
    EXPECT_EQ(r.status, 0);
    const std::string expected =
        "  99.72     100.01     1 1 2               29617.59 \n"
        "  161.46    163.06     0 1 3               97393.14 \n"
        "  52.38     52.5       0 1 1               74344.44 \n"
        "  123.95    124.42     0 2 2               16395.18 \n"
        "  77.24     77.44      0 0 2               11773.57 \n";
    EXPECT_NE(r.out.find("atom # 1  position # 2  .5,.5,.5\n" + expected), std::string::npos) << r.out;
}

}  // namespace
