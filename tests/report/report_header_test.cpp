#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "input/composition.h"
#include "input/lattice.h"
#include "input/radiation_source.h"
#include "report/report_header.h"
#include "support/harness.h"

namespace {

// The three dialogues with the report lines written after each, the way the
// driver runs them.
std::string report_of_dialogues(const std::string& input)
{
    Harness h(input);
    set_colours(h.s.console, 4, 0);
    select_radiation_source(h.s);
    write_report_target(h.s);
    enter_lattice_parameters(h.s);
    write_report_cell(h.s);
    classify_crystal_system(h.s);
    write_report_system(h.s);
    enter_composition(h.s);
    write_report_composition(h.s);
    return h.report();
}

const std::string kColumnHeader = "2theta1    2theta2     h k l        I\r\n";

}  // namespace

TEST(ReportHeader, SiliconCellGivesTheWorkedExampleLines)
{
    const std::string input = "1\n\n\n\n5.4309\n\n\n"
                              "1\n8\n14\n"
                              "0,0,0\n0,.5,.5\n.5,0,.5\n.5,.5,0\n"
                              ".25,.25,.25\n.25,.75,.75\n.75,.25,.75\n.75,.75,.25\n";
    EXPECT_EQ(report_of_dialogues(input),
              "target         1.540562 \r\n"
              "a 5.4309      b 5.4309      c 5.4309       90            90            90 \r\n"
              "cubic\r\n"
              "atom per unit cell           8 \r\n" +
                  kColumnHeader);
}

TEST(ReportHeader, LongNumberTextsPushLabelsToLaterZones)
{
    // " 9.876543E+07 " fills a whole zone after its label, so b starts in
    // column 29 and c in column 57; the angles run on past column 80.
    const std::string input = "4\n\n\n120\n98765432\n\n2.5\n"
                              "2\n20\n26\n0\n8\n0\n";
    const std::string report = report_of_dialogues(input);
    EXPECT_EQ(report,
              "target         .7093 \r\n"
              "a 9.876543E+07              b 9.876543E+07              c 2.5          90            90            120 \r\n"
              "hexagonal\r\n"
              "atom per unit cell           20 \r\n" +
                  kColumnHeader);
    const std::string line2 = report.substr(report.find("\r\n") + 2);
    EXPECT_EQ(line2.find('b'), 28u);
    EXPECT_EQ(line2.find('c'), 56u);
}

TEST(ReportHeader, CustomWavelengthNegativeLengthAndCount)
{
    const std::string input = "7\n1.5\n1.6\n80\n\n\n-2\n4\n\n"
                              "0\n-3\n";
    EXPECT_EQ(report_of_dialogues(input),
              "target         1.5 \r\n"
              "a-2           b 4           c-2            80            90            90 \r\n"
              "orthorhombic\r\n"
              "atom per unit cell          -3 \r\n" +
                  kColumnHeader);
}

TEST(ReportHeader, ZeroLengthLeavesOnlyTheTargetLine)
{
    Harness h("2\n\n\n\n0\n");
    select_radiation_source(h.s);
    write_report_target(h.s);
    EXPECT_THROW(enter_lattice_parameters(h.s), ProgramEnd);
    EXPECT_EQ(h.report(), "target         2.2897 \r\n");
}
