#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "input/lattice.h"
#include "input/radiation_source.h"
#include "support/harness.h"
#include "support/text.h"

namespace {

struct CellCase {
    const char* alpha;
    const char* beta;
    const char* gamma;
    const char* a;
    const char* b;
    const char* c;
    LatticeParameters cell;  // after defaults
    const char* system;
};

std::string entries(const CellCase& c)
{
    std::string in;
    for (const char* e : {c.alpha, c.beta, c.gamma, c.a, c.b, c.c})
        in += std::string(e) + "\n";
    return in;
}

}  // namespace

// Every entry typed at the prompts; "" is an empty entry.
TEST(Lattice, DefaultsAndCrystalSystemOfTellingCells)
{
    const CellCase cases[] = {
        {"", "", "", "5", "", "", {5, 5, 5, 90, 90, 90}, "cubic"},
        {"", "", "", "4", "", "6", {4, 4, 6, 90, 90, 90}, "tetragonal"},
        {"", "", "120", "3", "", "5", {3, 3, 5, 90, 90, 120}, "hexagonal"},
        {"", "", "120", "3", "4", "5", {3, 4, 5, 90, 90, 120}, "hexagonal"},
        {"", "", "", "3", "4", "5", {3, 4, 5, 90, 90, 90}, "orthorhombic"},
        {"", "", "100", "3", "4", "5", {3, 4, 5, 90, 90, 100}, "monoclinic"},
        {"", "100", "", "3", "4", "5", {3, 4, 5, 90, 100, 90}, "orthorhombic"},
        {"80", "", "", "3", "4", "5", {3, 4, 5, 80, 90, 90}, "orthorhombic"},
        {"80", "85", "95", "3", "4", "5", {3, 4, 5, 80, 85, 95}, "triclinic"},
        {"80", "85", "95", "4", "", "", {4, 4, 4, 80, 85, 95}, "cubic"},
        {"80", "85", "95", "4", "", "6", {4, 4, 6, 80, 85, 95}, "tetragonal"},
        {"", "", "", "3", "5", "5", {3, 5, 5, 90, 90, 90}, "cubic"},
        {"90", "90", "90.0001", "3", "4", "5", {3, 4, 5, 90, 90, 90.0001f}, "monoclinic"},
        {"", "", "", "-2", "", "", {-2, -2, -2, 90, 90, 90}, "cubic"},
        // c of 0 takes a, not b; -0 is zero too.
        {"", "", "", "3", "4", "0", {3, 4, 3, 90, 90, 90}, "orthorhombic"},
        {"-0", "0.0", "-120", "2.5", "-0", "1E1", {2.5f, 2.5f, 10, 90, 90, -120}, "tetragonal"},
        {"", "", "", "5.4309", "", "", {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, "cubic"},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(entries(c));
        Harness h(entries(c));
        enter_lattice_parameters(h.s);
        classify_crystal_system(h.s);
        const LatticeParameters& got = h.s.cell;
        EXPECT_EQ(got.a, c.cell.a);
        EXPECT_EQ(got.b, c.cell.b);
        EXPECT_EQ(got.c, c.cell.c);
        EXPECT_EQ(got.alpha, c.cell.alpha);
        EXPECT_EQ(got.beta, c.cell.beta);
        EXPECT_EQ(got.gamma, c.cell.gamma);
        EXPECT_EQ(h.s.crystal_system, c.system);
    }
}

TEST(Lattice, RawAnglesAreKeptAsTyped)
{
    Harness h("\n-0\n400\n1\n\n\n");
    enter_lattice_parameters(h.s);
    EXPECT_EQ(h.s.raw_alpha, 0.0f);
    EXPECT_EQ(h.s.raw_beta, 0.0f);
    EXPECT_EQ(h.s.raw_gamma, 400.0f);
    EXPECT_EQ(h.s.cell.alpha, 90.0f);
    EXPECT_EQ(h.s.cell.beta, 90.0f);
    EXPECT_EQ(h.s.cell.gamma, 400.0f);
}

TEST(Lattice, LengthAOfZeroEndsTheProgramBeforeB)
{
    for (const char* a : {"", "0", "0.0", "-0"}) {
        SCOPED_TRACE(a);
        Harness h(std::string("\n\n\n") + a + "\n4\n5\n");
        try {
            enter_lattice_parameters(h.s);
            ADD_FAILURE() << "the program did not end";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, 0);
        }
        EXPECT_EQ(h.transcript().find("b  "), std::string::npos);
        const std::string tail = "a  " + std::string(a) + "\n";
        EXPECT_TRUE(h.transcript().ends_with(tail)) << h.transcript();
    }
}

TEST(Lattice, OnlyTheFinalCellDecides)
{
    // The six tests straight on a cell, in the order that lets later ones override.
    struct Case {
        LatticeParameters cell;
        const char* system;
    };
    const Case cases[] = {
        {{3, 4, 5, 90, 90, 90}, "orthorhombic"},
        {{3, 4, 5, 90, 91, 89}, "triclinic"},
        {{3, 4, 5, 91, 91, 100}, "triclinic"},  // equal angles other than 90 are not monoclinic
        {{3, 4, 5, 90, 90, 120}, "hexagonal"},
        {{3, 3, 3, 90, 90, 120}, "hexagonal"},  // gamma 120 overrides the cubic lengths
        {{3, 3, 5, 70, 80, 100}, "tetragonal"},
        {{3, 5, 5, 70, 80, 100}, "cubic"},  // b = c, a not looked at
        {{3, 3.0000002f, 3, 90, 90, 90}, "orthorhombic"},  // no tolerance on lengths
    };
    for (const Case& c : cases) {
        Harness h("");
        h.s.cell = c.cell;
        h.s.crystal_system = "stale";
        classify_crystal_system(h.s);
        EXPECT_EQ(h.s.crystal_system, c.system) << c.cell.a << " " << c.cell.b << " " << c.cell.c << " "
                                                << c.cell.alpha << " " << c.cell.beta << " " << c.cell.gamma;
    }
}

TEST(Lattice, DialogueContinuesBelowTheMenuWithItsExactPrompts)
{
    Harness h("1\n\n80\n\n5.4309\n\n7\n");
    set_colours(h.s.console, 4, 0);
    select_radiation_source(h.s);
    enter_lattice_parameters(h.s);

    const char* const rows[] = {
        "enter the lattice angles in degrees, default is in parens()",
        "alpha <b,c>    beta <a,b>    gamma<a,c>",
        "ALPHA(90)",
        "BETA(90)   80",
        "GAMMA(90)",
        "",
        "enter only the needed lattice lengths in angstroms",
        "a  5.4309",
        "b",
        "c  7",
    };
    for (int16_t r = 9; r <= 18; ++r)
        EXPECT_EQ(trimmed(h.row(r)), rows[r - 9]) << "row " << r;
    // Each entry is typed right after the prompt's trailing blanks.
    EXPECT_EQ(h.transcript().substr(h.transcript().find("ALPHA")),
              "ALPHA(90)  \nBETA(90)   80\nGAMMA(90)  \n\n"
              "enter only the needed lattice lengths in angstroms\na  5.4309\nb  \nc  7\n");
    EXPECT_EQ(h.cell(16, 4).ch, '5');
    EXPECT_EQ(h.cell(16, 4).fg, 4);
    EXPECT_EQ(h.cell(9, 1).fg, 4);
    EXPECT_EQ(h.grid().row, 19);
    EXPECT_EQ(h.grid().col, 1);
}

TEST(Lattice, EntryThatIsNotOneNumberIsAskedAgain)
{
    Harness h("\n\n\n4,5\n4 5\n\n\n");
    enter_lattice_parameters(h.s);
    EXPECT_EQ(h.s.cell.a, 45.0f);  // blanks inside a number are ignored
    EXPECT_EQ(h.s.cell.c, 45.0f);
    EXPECT_NE(h.transcript().find("a  4,5\n\nRedo from start\na  4 5\n"), std::string::npos) << h.transcript();
}
