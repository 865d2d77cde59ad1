#include "platform/audio/music_macro.h"

#include <cmath>

namespace {

// Top octave 6, C to B, in whole hertz; lower octaves halve from these.
constexpr float kTopOctave[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

constexpr int16_t kMaxOctave = 6;
constexpr int16_t kDefaultOctave = 4;
constexpr int16_t kDefaultLength = 4;
constexpr int16_t kDefaultTempo = 120;

// Numbers stop growing here, so a huge one is reported as out of range
// instead of overflowing.
constexpr long kNumberCeiling = 1000000;

struct Parser {
    std::string_view text;
    std::size_t pos = 0;
    int16_t octave = kDefaultOctave;
    int16_t length = kDefaultLength;
    int16_t tempo = kDefaultTempo;
    Articulation articulation = Articulation::normal;
    MacroParse result;
};

bool at_end(const Parser& p) { return p.pos >= p.text.size(); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char peek(const Parser& p) { return at_end(p) ? '\0' : upper(p.text[p.pos]); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(Parser& p)
{
    while (!at_end(p) && (p.text[p.pos] == ' ' || p.text[p.pos] == '\t' || p.text[p.pos] == ';'))
        ++p.pos;
}

// Printable characters are quoted; anything else is named by its code so the
// message itself stays printable.
std::string describe(char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (code > 0x20 && code < 0x7f)
        return std::string("\"") + c + "\"";
    return "character code " + std::to_string(code);
}

bool fail(Parser& p, std::size_t at, const std::string& what)
{
    p.result.error_position = at + 1;
    p.result.error = what + " at position " + std::to_string(at + 1);
    return false;
}

// Reads a run of digits if one starts at the cursor; saturating, never
// overflowing.
bool read_number(Parser& p, long& value)
{
    if (!is_digit(peek(p)))
        return false;
    value = 0;
    while (is_digit(peek(p))) {
        if (value < kNumberCeiling)
            value = value * 10 + (p.text[p.pos] - '0');
        ++p.pos;
    }
    return true;
}

// The number a command requires, checked against its range.
bool read_argument(Parser& p, char command, const char* name, long lo, long hi, int16_t& out)
{
    skip_blanks(p);
    const std::size_t at = p.pos;
    long value = 0;
    if (!read_number(p, value))
        return fail(p, at, std::string("missing number after \"") + command + "\"");
    if (value < lo || value > hi)
        return fail(p, at, std::string(name) + " out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    out = static_cast<int16_t>(value);
    return true;
}

// Duration of a note of length L (1 a whole, 4 a quarter) at tempo T quarter
// notes per minute, each dot adding half again:
//   t = (60 / T) * (4 / L) * 1.5^dots
bool read_dots_and_time(Parser& p, int16_t length, std::size_t note_at, double& seconds)
{
    seconds = (60.0 / p.tempo) * (4.0 / length);
    skip_blanks(p);
    while (peek(p) == '.') {
        seconds *= 1.5;
        if (seconds > kMaxNoteSeconds)
            return fail(p, note_at, "note too long");
        ++p.pos;
        skip_blanks(p);
    }
    return true;
}

void add_note(Parser& p, float frequency, double seconds)
{
    p.result.tune.notes.push_back(MusicNote{frequency, seconds, p.articulation});
}

// A letter A to G, an optional sharp (# or +) or flat (-), an optional
// length and dots. A sharp or flat past either end of the octave moves into
// the neighbouring one (B# is the next C).
bool parse_note(Parser& p)
{
    static constexpr int16_t kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const std::size_t at = p.pos;
    int16_t semitone = kSemitone[peek(p) - 'A'];
    int16_t octave = p.octave;
    ++p.pos;
    skip_blanks(p);
    if (peek(p) == '#' || peek(p) == '+') {
        ++semitone;
        ++p.pos;
    } else if (peek(p) == '-') {
        --semitone;
        ++p.pos;
    }
    if (semitone > 11) {
        semitone = 0;
        ++octave;
    } else if (semitone < 0) {
        semitone = 11;
        --octave;
    }
    if (octave < 0 || octave > kMaxOctave)
        return fail(p, at, "note out of range");

    int16_t length = p.length;
    skip_blanks(p);
    const std::size_t length_at = p.pos;
    long value = 0;
    if (read_number(p, value)) {
        if (value < 1 || value > 64)
            return fail(p, length_at, "note length out of range (1 to 64)");
        length = static_cast<int16_t>(value);
    }
    double seconds = 0.0;
    if (!read_dots_and_time(p, length, at, seconds))
        return false;
    add_note(p, note_frequency(octave, semitone), seconds);
    return true;
}

// P n: a rest of length n, with optional dots.
bool parse_rest(Parser& p)
{
    const std::size_t at = p.pos;
    ++p.pos;
    int16_t length = 0;
    if (!read_argument(p, 'P', "rest length", 1, 64, length))
        return false;
    double seconds = 0.0;
    if (!read_dots_and_time(p, length, at, seconds))
        return false;
    add_note(p, 0.0f, seconds);
    return true;
}

// N n: note n of the whole keyboard, 1 the lowest C to 84 the top B, in the
// default length; 0 is a rest.
bool parse_note_number(Parser& p)
{
    const std::size_t at = p.pos;
    ++p.pos;
    int16_t number = 0;
    if (!read_argument(p, 'N', "note number", 0, 84, number))
        return false;
    double seconds = 0.0;
    if (!read_dots_and_time(p, p.length, at, seconds))
        return false;
    const float frequency = number == 0 ? 0.0f
                                        : note_frequency(static_cast<int16_t>((number - 1) / 12),
                                                         static_cast<int16_t>((number - 1) % 12));
    add_note(p, frequency, seconds);
    return true;
}

// MB, MF, ML, MN, MS.
bool parse_mode(Parser& p)
{
    ++p.pos;
    skip_blanks(p);
    const std::size_t at = p.pos;
    if (at_end(p))
        return fail(p, at, "missing music mode after \"M\"");
    switch (peek(p)) {
    case 'B': p.result.tune.background = true; break;
    case 'F': p.result.tune.background = false; break;
    case 'L': p.articulation = Articulation::legato; break;
    case 'N': p.articulation = Articulation::normal; break;
    case 'S': p.articulation = Articulation::staccato; break;
    default: return fail(p, at, "unknown music mode " + describe(p.text[at]) + " after \"M\"");
    }
    ++p.pos;
    return true;
}

bool parse_command(Parser& p)
{
    const char c = peek(p);
    if (c >= 'A' && c <= 'G')
        return parse_note(p);
    switch (c) {
    case 'P': return parse_rest(p);
    case 'N': return parse_note_number(p);
    case 'M': return parse_mode(p);
    case 'T': ++p.pos; return read_argument(p, 'T', "tempo", 32, 255, p.tempo);
    case 'O': ++p.pos; return read_argument(p, 'O', "octave", 0, kMaxOctave, p.octave);
    case 'L': ++p.pos; return read_argument(p, 'L', "length", 1, 64, p.length);
    // The octave steps stop at the ends of the range.
    case '>':
        if (p.octave < kMaxOctave)
            ++p.octave;
        ++p.pos;
        return true;
    case '<':
        if (p.octave > 0)
            --p.octave;
        ++p.pos;
        return true;
    default: return fail(p, p.pos, "unknown command " + describe(p.text[p.pos]));
    }
}

}  // namespace

double sounding_fraction(Articulation a)
{
    switch (a) {
    case Articulation::legato: return 1.0;
    case Articulation::staccato: return 3.0 / 4.0;
    case Articulation::normal: break;
    }
    return 7.0 / 8.0;
}

// f(o, s) = floor(f6(s) / 2^(6 - o) + 1/2): the top octave halved once per
// octave down, to the nearest whole hertz, halves upward.
float note_frequency(int16_t octave, int16_t semitone)
{
    if (octave < 0 || octave > kMaxOctave || semitone < 0 || semitone > 11)
        return 0.0f;
    const double exact = std::ldexp(static_cast<double>(kTopOctave[semitone]), octave - kMaxOctave);
    return static_cast<float>(std::floor(exact + 0.5));
}

MacroParse parse_music_macro(std::string_view text)
{
    Parser p;
    p.text = text;
    for (skip_blanks(p); !at_end(p); skip_blanks(p)) {
        if (!parse_command(p)) {
            p.result.tune = MusicTune{};
            return p.result;
        }
    }
    p.result.ok = true;
    return p.result;
}
