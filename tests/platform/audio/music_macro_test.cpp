#include "platform/audio/music_macro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/closing_tune.h"

namespace {

using A = Articulation;

struct Expected {
    float frequency;
    double duration;
    Articulation articulation;
};

void expect_notes(const std::string& text, const MacroParse& r, const std::vector<Expected>& want)
{
    ASSERT_TRUE(r.ok) << text << ": " << r.error;
    EXPECT_TRUE(r.error.empty()) << text;
    ASSERT_EQ(r.tune.notes.size(), want.size()) << text;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(r.tune.notes[i].frequency, want[i].frequency) << text << " note " << i + 1;
        EXPECT_NEAR(r.tune.notes[i].duration, want[i].duration, 1e-12) << text << " note " << i + 1;
        EXPECT_EQ(r.tune.notes[i].articulation, want[i].articulation) << text << " note " << i + 1;
    }
}

TEST(MusicMacro, ClosingTuneResolvesToItsEightNotes)
{
    const MacroParse r = parse_music_macro(kClosingTune);
    expect_notes(std::string(kClosingTune), r,
                 {{1397, 0.3, A::legato},
                  {1568, 0.6, A::legato},
                  {1397, 0.3, A::legato},
                  {1319, 0.3, A::legato},
                  {1397, 0.6, A::legato},
                  {1319, 0.3, A::legato},
                  {1175, 1.2, A::legato},
                  {1047, 1.2, A::legato}});
    EXPECT_TRUE(r.tune.background);
    double total = 0.0;
    for (const MusicNote& n : r.tune.notes)
        total += n.duration;
    EXPECT_NEAR(total, 4.8, 1e-12);
}

// Unless a text says otherwise: tempo 120 (a quarter lasts 0.5 s), octave 4,
// quarter notes, normal articulation, foreground.
TEST(MusicMacro, ResolvesNotesRestsAndSettings)
{
    struct Case {
        std::string text;
        std::vector<Expected> notes;
        bool background;
    };
    const std::vector<Case> cases = {
        {"C", {{1047, 0.5, A::normal}}, false},
        // Octave o is the top octave divided by 2^(6 - o), nearest hertz.
        {"O0 C O0 B O1 A O2 G O3 A O5 B O6 C", {{65, 0.5, A::normal}, {123, 0.5, A::normal}, {220, 0.5, A::normal},
                                                {392, 0.5, A::normal}, {880, 0.5, A::normal}, {3951, 0.5, A::normal},
                                                {4186, 0.5, A::normal}}, false},
        // Octave steps, stopping at 0 and 6.
        {"C > C < < C", {{1047, 0.5, A::normal}, {2093, 0.5, A::normal}, {523, 0.5, A::normal}}, false},
        {"O6 > C O0 < C", {{4186, 0.5, A::normal}, {65, 0.5, A::normal}}, false},
        // Sharps and flats; D#4 = 1244.5 and C#0 = 69.3 round to 1245 and 69.
        {"C# D+ E- F# A- G#", {{1109, 0.5, A::normal}, {1245, 0.5, A::normal}, {1245, 0.5, A::normal},
                               {1480, 0.5, A::normal}, {1661, 0.5, A::normal}, {1661, 0.5, A::normal}}, false},
        {"O0 C#", {{69, 0.5, A::normal}}, false},
        // Past the end of the octave: B# is the next C, C- the B below.
        {"B# C- E# F-", {{2093, 0.5, A::normal}, {988, 0.5, A::normal}, {1397, 0.5, A::normal},
                         {1319, 0.5, A::normal}}, false},
        // Lengths and dots, each dot half again.
        {"C1 C2 C8 C16 C64", {{1047, 2.0, A::normal}, {1047, 1.0, A::normal}, {1047, 0.25, A::normal},
                              {1047, 0.125, A::normal}, {1047, 0.03125, A::normal}}, false},
        {"C. C4.. C8.", {{1047, 0.75, A::normal}, {1047, 1.125, A::normal}, {1047, 0.375, A::normal}}, false},
        // Rests have frequency 0.
        {"P4 P2. P16", {{0, 0.5, A::normal}, {0, 1.5, A::normal}, {0, 0.125, A::normal}}, false},
        // Tempo in quarter notes per minute, at both ends of its range.
        {"T60 C", {{1047, 1.0, A::normal}}, false},
        {"T255 L1 C", {{1047, 240.0 / 255.0, A::normal}}, false},
        {"T32 L64 C T32 L1 P1.....", {{1047, 0.1171875, A::normal}, {0, 7.5 * 7.59375, A::normal}}, false},
        // Default length, overridden by a length on the note.
        {"L8 C D4 E", {{1047, 0.25, A::normal}, {1175, 0.5, A::normal}, {1319, 0.25, A::normal}}, false},
        // Articulation stays with each note; the last MB or MF decides.
        {"MS C MN D ML E", {{1047, 0.5, A::staccato}, {1175, 0.5, A::normal}, {1319, 0.5, A::legato}}, false},
        {"MB MF C", {{1047, 0.5, A::normal}}, false},
        {"MF C MB", {{1047, 0.5, A::normal}}, true},
        // Note numbers: 1 is C of octave 0, 84 the top B, 0 a rest.
        {"N1 N49 N84 N0", {{65, 0.5, A::normal}, {1047, 0.5, A::normal}, {7902, 0.5, A::normal},
                           {0, 0.5, A::normal}}, false},
        // Case, blanks and semicolons between the parts of a command.
        {"mb ml t100 f8 G 4 ;f8;  e 8", {{1397, 0.3, A::legato}, {1568, 0.6, A::legato}, {1397, 0.3, A::legato},
                                          {1319, 0.3, A::legato}}, true},
        {"\tc  #  8  .  ", {{1109, 0.375, A::normal}}, false},
        {"", {}, false},
        {"  MB  ", {}, true},
    };
    for (const Case& c : cases) {
        const MacroParse r = parse_music_macro(c.text);
        expect_notes(c.text, r, c.notes);
        EXPECT_EQ(r.tune.background, c.background) << c.text;
    }
}

TEST(MusicMacro, UnreadableTextIsAnErrorNamingItsPosition)
{
    struct Case {
        std::string text;
        std::size_t position;
    };
    const std::vector<Case> cases = {
        {"Z", 1},
        {"C D H", 5},
        {"X", 1},
        {"C=X;", 2},
        {"T120 1", 6},  // a number with no command
        {".", 1},
        {"-", 1},
        {"C##", 3},     // one sharp only
        {"T", 2},       // missing number at the end of the text
        {"O C", 3},
        {"T31", 2},
        {"T256", 2},
        {"O7", 2},
        {"L0", 2},
        {"L65", 2},
        {"C0", 2},
        {"C65", 2},
        {"P", 2},
        {"P0", 2},
        {"P65", 2},
        {"N85", 2},
        {"T99999999999999999999999999999999", 2},
        {"C 184467440737095516161844674407370955161", 3},
        {"L18446744073709551617", 2},
        {"M", 2},
        {"MX", 2},
        {"M1", 2},
        {"O6 B#", 4},   // above the top octave
        {"O0 C-", 4},   // below octave 0
        {"T32 L1 P1......", 8},  // 7.5 s x 1.5^6 is over a minute
        {"C" + std::string(100000, '.'), 1},
        {std::string("C\0D", 3), 2},
        {"C\xff", 2},
    };
    for (const Case& c : cases) {
        const MacroParse r = parse_music_macro(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error_position, c.position) << c.text << ": " << r.error;
        EXPECT_NE(r.error.find("at position " + std::to_string(c.position)), std::string::npos) << r.error;
        EXPECT_TRUE(r.tune.notes.empty()) << c.text;
    }
}

TEST(MusicMacro, ErrorMessagesSayWhatWasWrong)
{
    EXPECT_EQ(parse_music_macro("C D H").error, "unknown command \"H\" at position 5");
    EXPECT_EQ(parse_music_macro("T300").error, "tempo out of range (32 to 255) at position 2");
    EXPECT_EQ(parse_music_macro("L").error, "missing number after \"L\" at position 2");
    // Unprintable bytes are named by their code.
    EXPECT_EQ(parse_music_macro("\x01").error, "unknown command character code 1 at position 1");
}

}  // namespace
