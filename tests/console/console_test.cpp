#include <gtest/gtest.h>

#include "console/console.h"
#include "driver/program.h"
#include "platform/screen/graphics.h"
#include "support/harness.h"
#include "support/text.h"

namespace {

TEST(ConsolePrint, LabelsJoinedToNumbersFillZonesThenStartANewRow)
{
    Harness h("");
    for (int i = 0; i < 6; ++i) {
        print_item(h.s.console, "A", Ending::Join);
        print_item(h.s.console, 5.0f, Ending::NextZone);
    }
    // Five items on row 1 at columns 1, 15, 29, 43, 57; the fifth ends the row.
    EXPECT_EQ(h.row(1), pad(pad("A 5", 14) + pad("A 5", 14) + pad("A 5", 14) + pad("A 5", 14) + "A 5", 80));
    EXPECT_EQ(h.row(2), pad("A 5", 14) + std::string(66, ' '));
    EXPECT_EQ(h.grid().row, 2);
    EXPECT_EQ(h.grid().col, 15);
}

TEST(ConsolePrint, ReportLinesAreNeverBrokenAndZonesGoOnPastColumn80)
{
    Harness h("");
    for (int i = 0; i < 7; ++i) {
        print_item(h.s.console, Dest::Report, "A", Ending::Join);
        print_item(h.s.console, Dest::Report, 5.0f, Ending::NextZone);
    }
    print_item(h.s.console, Dest::Report, "end", Ending::EndOfLine);
    std::string expected;
    for (int i = 0; i < 7; ++i)
        expected += pad("A 5 ", 14);
    EXPECT_EQ(h.report(), expected + "end\r\n");  // the eighth item starts in column 99
}

TEST(ConsolePrint, AnItemEndingOnAZoneStartIsFollowedByAFullZone)
{
    for (Dest d : {Dest::Console, Dest::Report}) {
        Harness h("");
        print_item(h.s.console, d, "abcdefghijklmn", Ending::NextZone);
        print_item(h.s.console, d, "x", Ending::EndOfLine);
        const std::string line = pad("abcdefghijklmn", 28) + "x";
        if (d == Dest::Report)
            EXPECT_EQ(h.report(), line + "\r\n");
        else
            EXPECT_EQ(h.row(1), pad(line, 80));
    }
}

TEST(ConsolePrint, TheLastZoneOfAConsoleRowStartsANewRowInstead)
{
    // An item of `width` characters from column 1 leaves the cursor in column
    // width + 1; a next-zone ending follows, then "x" ends the line.
    struct Case {
        size_t width;
        std::string row1, row2;  // console rows; row2 empty when x stays on row 1
        size_t report_x;         // column of x on the report line
    };
    const Case cases[] = {
        {42, pad(std::string(42, 'w'), 56) + "x", "", 57},  // column 43 goes on to 57
        {55, pad(std::string(55, 'w'), 56) + "x", "", 57},  // column 56: still to 57
        {56, std::string(56, 'w'), "x", 71},                // column 57: zone 71 is a new row
        {69, std::string(69, 'w'), "x", 71},
        {70, std::string(70, 'w'), "x", 85},                // on the report 14 blanks from 71
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Harness h("");
        const std::string item(c.width, 'w');
        print_item(h.s.console, item, Ending::NextZone);
        print_item(h.s.console, "x", Ending::EndOfLine);
        EXPECT_EQ(h.row(1), pad(c.row1, 80));
        EXPECT_EQ(h.row(2), pad(c.row2, 80));
        print_item(h.s.console, Dest::Report, item, Ending::NextZone);
        print_item(h.s.console, Dest::Report, "x", Ending::EndOfLine);
        EXPECT_EQ(h.report(), pad(item, c.report_x - 1) + "x\r\n");
    }
}

TEST(ConsolePrint, ANumberThatDoesNotFitTheRowStartsTheNextRow)
{
    Harness h("");
    print_item(h.s.console, std::string(75, 'x'), Ending::Join);
    print_item(h.s.console, 1.234567f, Ending::EndOfLine);  // " 1.234567 " needs 10 columns, 5 are left
    EXPECT_EQ(h.row(1), pad(std::string(75, 'x'), 80));
    EXPECT_EQ(h.row(2), pad(" 1.234567", 80));
    EXPECT_EQ(h.grid().row, 3);
    // A text that would fit exactly stays on its row.
    Harness k("");
    print_item(k.s.console, std::string(70, 'x'), Ending::Join);
    print_item(k.s.console, 1.234567f, Ending::Join);
    EXPECT_EQ(k.row(1), std::string(70, 'x') + " 1.234567 ");
    EXPECT_TRUE(k.grid().pending_wrap);
}

TEST(ConsolePrint, AFullRowEndedByALineEndLeavesNoEmptyRow)
{
    Harness h("");
    print_item(h.s.console, std::string(80, 'y'), Ending::EndOfLine);
    print_item(h.s.console, "next", Ending::EndOfLine);
    EXPECT_EQ(h.row(1), std::string(80, 'y'));
    EXPECT_EQ(h.row(2), pad("next", 80));
    // Text continuing past column 80 wraps onto the next row.
    Harness k("");
    print_item(k.s.console, std::string(85, 'z'), Ending::EndOfLine);
    EXPECT_EQ(k.row(1), std::string(80, 'z'));
    EXPECT_EQ(k.row(2), pad("zzzzz", 80));
    EXPECT_EQ(k.grid().row, 3);
}

TEST(ConsolePrint, LineEndsOnRows24And25ScrollRowsOneTo24Only)
{
    Harness h("");
    set_cursor(h.s.console, 1, 1);
    print_item(h.s.console, "first", Ending::EndOfLine);
    set_cursor(h.s.console, 25, 1);
    print_item(h.s.console, "bottom", Ending::EndOfLine);
    // Row 25 keeps its text; row 1 was lost to the scroll; the cursor is on row 24.
    EXPECT_EQ(h.row(25), pad("bottom", 80));
    EXPECT_EQ(h.row(1), std::string(80, ' '));
    EXPECT_EQ(h.grid().row, 24);
    EXPECT_EQ(h.grid().col, 1);
    set_cursor(h.s.console, 24, 1);
    print_item(h.s.console, "r24", Ending::EndOfLine);
    EXPECT_EQ(h.row(23), pad("r24", 80));
    EXPECT_EQ(h.row(24), std::string(80, ' '));
    // Clearing leaves row 25 alone.
    clear_screen(h.s.console);
    EXPECT_EQ(h.row(23), std::string(80, ' '));
    EXPECT_EQ(h.row(25), pad("bottom", 80));
}

TEST(ConsolePrint, ErrorScreenEndsWithTheLast23LinesAndTheirColours)
{
    Harness h("");
    show_error_screen(h.s);
    const std::string mistake = pad(" You have made a major mistake ", 80);
    const std::string uno = pad("       GOTO UNO      ", 80);
    // Lines 4 to 26 on rows 1 to 23: row 1 is the second line of pass c = 19.
    for (int16_t row = 1; row <= 23; ++row) {
        const int line = row + 3;             // 1-based line number
        const int c = 18 + (line - 1) / 2;    // pass that printed it
        EXPECT_EQ(h.row(row), line % 2 ? mistake : uno) << "row " << row;
        EXPECT_EQ(h.cell(row, 2).fg, c - 11) << "row " << row;
        EXPECT_EQ(h.cell(row, 2).bg, 31 - c) << "row " << row;
    }
    EXPECT_EQ(h.row(24), std::string(80, ' '));
    EXPECT_EQ(h.grid().row, 24);
    EXPECT_EQ(h.grid().col, 1);
    EXPECT_EQ(h.cell(1, 1).fg, 8);   // grey on red
    EXPECT_EQ(h.cell(1, 1).bg, 12);
    EXPECT_EQ(h.cell(23, 1).fg, 19);  // blinking cyan on blue
    EXPECT_EQ(h.cell(23, 1).bg, 1);
}

struct PromptCase {
    const char* typed;
    int16_t expected;
    std::vector<std::string> rows;  // rows 1.. of the screen afterwards
};

TEST(ConsolePrompt, RejectedEntriesAreAnsweredAndAskedAgain)
{
    const std::vector<PromptCase> cases = {
        {"\n", 0, {"N?", ""}},
        {"2.5\n", 2, {"N?2.5", ""}},
        {"3.5\n", 4, {"N?3.5", ""}},
        {"1 2\n", 12, {"N?1 2", ""}},
        {"1\t2\t\n", 12, {"N?1 2", ""}},  // a tab is a blank, inside and after the number
        {"40000\n7\n", 7, {"N?40000", "", "Overflow", "Redo from start", "N?7", ""}},
        {"abc\n1,2\n-3\n", -3, {"N?abc", "", "Redo from start", "N?1,2", "", "Redo from start", "N?-3", ""}},
    };
    for (const auto& c : cases) {
        Harness h(c.typed);
        EXPECT_EQ(prompt_whole(h.s.console, "N?"), c.expected) << c.typed;
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(h.row(static_cast<int16_t>(r + 1)), pad(c.rows[r], 80)) << c.typed << " row " << r + 1;
        EXPECT_EQ(h.grid().row, static_cast<int16_t>(c.rows.size())) << c.typed;
    }
}

TEST(ConsolePrompt, TranscriptShowsPromptsEntriesAndMessages)
{
    Harness h("40000\n7");
    print_item(h.s.console, "menu", Ending::EndOfLine);
    EXPECT_EQ(prompt_whole(h.s.console, "N?"), 7);  // a last line without its Enter still counts
    EXPECT_EQ(h.transcript(), "menu\nN?40000\n\nOverflow\nRedo from start\nN?7\n");
}

TEST(ConsolePrompt, ThreeRealsInOneEntry)
{
    Harness h("0.5,0.5\n\n.25 , 0.5,1E-1\n");
    const auto v = prompt_values(h.s.console, " ", {ValueKind::Real, ValueKind::Real, ValueKind::Real});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].real, 0.25f);
    EXPECT_EQ(v[1].real, 0.5f);
    EXPECT_EQ(v[2].real, 0.1f);
    EXPECT_NE(h.transcript().find(" 0.5,0.5\n\nRedo from start\n \n\nRedo from start\n .25 , 0.5,1E-1\n"),
              std::string::npos);
}

TEST(ConsolePrompt, InputEndingAtAPromptNamesThePrompt)
{
    Harness h("");
    try {
        prompt_real(h.s.console, "a  ");
        FAIL() << "no InputEnded";
    } catch (const InputEnded& e) {
        EXPECT_EQ(e.prompt, "a  ");
        EXPECT_STREQ(e.what(), "input ended at prompt \"a  \"");
    }
}

TEST(ConsoleWait, AKeyEndsTheWaitAndStaysQueuedForTheNextEntry)
{
    Harness h("3\n");
    h.platform.front->fetch_keys(h.platform.keys, 0);
    timed_wait(h.s.console, 4);
    ASSERT_FALSE(h.platform.keys.empty());
    EXPECT_EQ(h.platform.keys.front(), "3");
    EXPECT_EQ(prompt_whole(h.s.console, "?"), 3);
}

TEST(ConsoleGraphics, PrintingUsesTheThirtyRowGridOfTheHighResolutionMode)
{
    Harness h("");
    set_screen_mode(h.platform.screen, ScreenMode::Graphics640x480);
    set_cursor(h.s.console, 30, 76);
    print_item(h.s.console, "bottom", Ending::Join);
    // Six characters do not fit in columns 76 to 80: a line end from row 30
    // scrolls rows 1 to 29, and the item stands on row 29.
    EXPECT_EQ(h.row(29), pad("bottom", 80));
    EXPECT_EQ(h.grid().row, 29);
    set_cursor(h.s.console, 27, 1);
    print_item(h.s.console, "a=", Ending::Join);
    print_item(h.s.console, 5.0f, Ending::NextZone);
    print_item(h.s.console, int16_t{7}, Ending::EndOfLine);
    EXPECT_EQ(h.row(27), pad(pad("a= 5", 14) + " 7", 80));
    EXPECT_EQ(h.grid().row, 28);
    // Text in graphics mode has the mode's default colours.
    EXPECT_EQ(h.cell(27, 1).fg, 15);
}

TEST(ConsoleGraphics, TheTextScreenDiscardsThePlotAndStartsEmpty)
{
    Harness h("");
    Screen& sc = h.platform.screen;
    set_screen_mode(sc, ScreenMode::Graphics640x200);
    draw_line(sc, 0, 0, 100, 100);
    set_cursor(h.s.console, 4, 2);
    print_item(h.s.console, "peak", Ending::EndOfLine);
    set_text_screen(h.s.console);
    EXPECT_EQ(sc.mode, ScreenMode::Text);
    EXPECT_TRUE(sc.pixels.colour.empty());
    EXPECT_EQ(sc.text.rows, 25);
    for (int16_t r = 1; r <= 25; ++r)
        EXPECT_EQ(h.row(r), std::string(80, ' ')) << r;
}

}  // namespace
