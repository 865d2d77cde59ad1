#include "platform/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"

namespace {

TEST(Messages, ControlBytesAreShownEscaped)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain text, 1.5 \xc3\x85 and \xe2\xa3\xbf", "plain text, 1.5 \xc3\x85 and \xe2\xa3\xbf"},  // UTF-8 kept
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"P \x1b[31mRED\x1b]0;pwned\x07 1", "P \\x1b[31mRED\\x1b]0;pwned\\x07 1"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J"},                       // CSI as a C1 control in UTF-8
        {"raw \x9b" "2J \xff \xc3", "raw \\x9b2J \\xff \\xc3"},         // bytes that are not UTF-8
        {"overlong \xe0\x80\xaf", "overlong \\xe0\\x80\\xaf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_control_bytes(c.text), c.shown) << c.shown;
}

// A line feed stays where it ends a message; inside a message it is shown.
TEST(Messages, EachMessageStaysOneLine)
{
    EXPECT_EQ(message_text("xrdtrace: one\n"), "xrdtrace: one\n");
    EXPECT_EQ(message_text("xrdtrace: one\nxrdtrace: two\n"), "xrdtrace: one\nxrdtrace: two\n");
    EXPECT_EQ(message_text("xrdtrace: cannot create a\nb.csv: No such file\nxrdtrace: two\n"),
              "xrdtrace: cannot create a\\nb.csv: No such file\nxrdtrace: two\n");
    EXPECT_EQ(message_text("xrdtrace: no end"), "xrdtrace: no end\n");
    EXPECT_EQ(message_text(""), "");
}

// Standard error of whole runs: a path with a line feed and a CIF value with
// terminal controls give one clean line each.
TEST(Messages, RunsQuotingHostileInputWriteCleanLines)
{
    const BinaryRun path = run_binary("", {"--peaks", "no/such\nfolder/p.csv"});
    EXPECT_EQ(path.status, 2);
    EXPECT_EQ(path.err, "xrdtrace: cannot create no/such\\nfolder/p.csv (--peaks): No such file or directory\n");

    // Silicon with a space-group name that would colour the terminal and set
    // its title.
    const BinaryRun cif = run_binary(
        "", {"--cif", "bad.cif"},
        "sed -e \"s/'F d -3 m :1'/'P $(printf '\\033')[31mRED$(printf '\\033')]0;pwned$(printf '\\007') 1'/\" "
        "-e '/_space_group_IT_number/d' '" XRD_TEST_DATA "/cif/silicon.cif' > bad.cif");
    EXPECT_EQ(cif.status, 2);
    EXPECT_NE(cif.err.find("'P \\x1b[31mRED\\x1b]0;pwned\\x07 1'"), std::string::npos) << cif.err;
    ASSERT_FALSE(cif.err.empty());
    EXPECT_EQ(cif.err.find('\n'), cif.err.size() - 1) << cif.err;
    for (char ch : cif.err.substr(0, cif.err.size() - 1))
        EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << cif.err;
}

}  // namespace
