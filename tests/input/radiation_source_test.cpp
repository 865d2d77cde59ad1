#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "input/radiation_source.h"
#include "support/harness.h"
#include "support/text.h"

namespace {

const char* const kMenuTitle = " enter the number of target material (K wavelengths)";

struct MenuCase {
    const char* input;
    float primary;
    float secondary;
    int16_t choice;
    int16_t hi_res;
    size_t menus_shown;
};

}  // namespace

TEST(RadiationSource, MenuEntriesSelectTheWavelengthPairs)
{
    const MenuCase cases[] = {
        {"\n", 1.540562f, 1.54439f, 0, 0, 1},
        {"0\n", 1.540562f, 1.54439f, 0, 0, 1},
        {"1\n", 1.540562f, 1.54439f, 1, 0, 1},
        {"2\n", 2.2897f, 2.293606f, 2, 0, 1},
        {"3\n", 1.788965f, 1.79285f, 3, 0, 1},
        {"4\n", 0.7093f, 0.71359f, 4, 0, 1},
        {"5\n", 0.20901f, 0.213828f, 5, 0, 1},
        {"6\n", 1.936042f, 1.93998f, 6, 0, 1},
        {"7\n1.5\n1.6\n", 1.5f, 1.6f, 7, 0, 1},
        {"8\n", 1.540562f, 1.54439f, 8, 0, 1},
        {"-3\n", 1.540562f, 1.54439f, -3, 0, 1},
        {"2.5\n", 2.2897f, 2.293606f, 2, 0, 1},  // a half goes to the even neighbour
        {"2.6\n", 1.788965f, 1.79285f, 3, 0, 1},
        {"957\n4\n", 0.7093f, 0.71359f, 4, 1, 2},
        {"957\n957\n\n", 1.540562f, 1.54439f, 0, 1, 3},
        {"957\n7\n.5\n.25\n", 0.5f, 0.25f, 7, 1, 2},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.input);
        Harness h(c.input);
        select_radiation_source(h.s);
        EXPECT_EQ(h.s.radiation.primary, c.primary);
        EXPECT_EQ(h.s.radiation.secondary, c.secondary);
        EXPECT_EQ(h.s.target_choice, c.choice);
        EXPECT_EQ(h.s.hi_res_display, c.hi_res);
        EXPECT_EQ(count_of(h.transcript(), kMenuTitle), c.menus_shown);
    }
}

TEST(RadiationSource, MenuFillsRowsOneToEightInTheColoursInForce)
{
    Harness h("5\n");
    set_colours(h.s.console, 4, 0);
    set_cursor(h.s.console, 12, 30);
    print_item(h.s.console, "left from before", Ending::EndOfLine);
    select_radiation_source(h.s);

    const char* const rows[] = {kMenuTitle, "1  copper", "2  chromium", "3  cobalt", "4  moly",
                                "5  tungsten", "6  Iron", "7  other (or L wavelengths)  ?5"};
    for (int16_t r = 1; r <= 8; ++r)
        EXPECT_EQ(trimmed(h.row(r)), rows[r - 1]) << "row " << r;
    for (int16_t r = 9; r <= 24; ++r)
        EXPECT_EQ(trimmed(h.row(r)), "") << "row " << r;  // the screen was cleared
    // The entry follows the question mark directly.
    EXPECT_EQ(h.cell(8, 31).ch, '5');
    EXPECT_EQ(h.cell(1, 2).fg, 4);
    EXPECT_EQ(h.cell(8, 31).fg, 4);
    EXPECT_EQ(h.cell(8, 31).bg, 0);
    EXPECT_EQ(h.grid().row, 9);
    EXPECT_EQ(h.grid().col, 1);
}

TEST(RadiationSource, HiddenChoiceClearsAndShowsTheWholeMenuAgain)
{
    Harness h("957\n3\n");
    select_radiation_source(h.s);
    EXPECT_EQ(trimmed(h.row(1)), kMenuTitle);
    EXPECT_EQ(trimmed(h.row(8)), "7  other (or L wavelengths)  ?3");
    EXPECT_EQ(trimmed(h.row(9)), "");
    EXPECT_EQ(h.grid().row, 9);
    EXPECT_EQ(h.s.radiation.primary, 1.788965f);
    EXPECT_EQ(h.s.hi_res_display, 1);
}

TEST(RadiationSource, OtherWavelengthsAreAskedOnTheRowsBelowTheMenu)
{
    Harness h("7\n1.5\n1.6\n");
    select_radiation_source(h.s);
    EXPECT_EQ(trimmed(h.row(9)), "enter lamda in angstroms1.5");
    EXPECT_EQ(trimmed(h.row(10)), "enter secondary lamda in angstroms1.6");
    EXPECT_EQ(h.grid().row, 11);
    EXPECT_EQ(h.grid().col, 1);
}

TEST(RadiationSource, WavelengthOfZeroOrBelowIsAskedAgain)
{
    Harness h("7\n0\n-1.2\n1.5\n\n1.6\n");
    select_radiation_source(h.s);
    EXPECT_EQ(h.s.radiation.primary, 1.5f);
    EXPECT_EQ(h.s.radiation.secondary, 1.6f);
    const char* const rows[] = {
        "enter lamda in angstroms0",
        "the wavelength must be above 0",
        "enter lamda in angstroms-1.2",
        "the wavelength must be above 0",
        "enter lamda in angstroms1.5",
        "enter secondary lamda in angstroms",
        "the wavelength must be above 0",
        "enter secondary lamda in angstroms1.6",
    };
    for (int16_t r = 9; r <= 16; ++r)
        EXPECT_EQ(trimmed(h.row(r)), rows[r - 9]) << "row " << r;
    EXPECT_EQ(h.grid().row, 17);
}

TEST(RadiationSource, UnparsableMenuEntryIsAskedAgain)
{
    Harness h("abc\n40000\n6\n");
    select_radiation_source(h.s);
    EXPECT_EQ(h.s.radiation.primary, 1.936042f);
    EXPECT_EQ(h.s.target_choice, 6);
    EXPECT_EQ(count_of(h.transcript(), "Redo from start"), 2u);
    EXPECT_EQ(count_of(h.transcript(), "Overflow"), 1u);
    EXPECT_EQ(count_of(h.transcript(), kMenuTitle), 1u);  // the prompt alone is asked again
}

TEST(RadiationSource, InputEndingAtThePromptThrows)
{
    Harness h("7\n1.5\n");
    try {
        select_radiation_source(h.s);
        FAIL() << "no InputEnded";
    } catch (const InputEnded& ended) {
        EXPECT_EQ(ended.prompt, "enter secondary lamda in angstroms");
    }
}
