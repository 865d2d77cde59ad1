// The music macro language: a line of text that names notes, rests, tempo,
// octave, default length and how much of each note sounds. Parsing resolves
// it into plain notes with a frequency and a duration, ready to be rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How much of its length a note sounds; the remainder is silent.
enum class Articulation : int16_t {
    legato,    // ML: the full length
    normal,    // MN: 7/8
    staccato,  // MS: 3/4
};

struct MusicNote {
    float frequency = 0.0f;  // Hz, whole hertz; 0 for a rest
    double duration = 0.0;   // seconds, sounding and silent part together
    Articulation articulation = Articulation::normal;
};

struct MusicTune {
    std::vector<MusicNote> notes;
    bool background = false;  // MB: the program goes on while it plays; MF: it waits
};

struct MacroParse {
    bool ok = false;
    MusicTune tune;                 // complete only when ok
    std::string error;              // what could not be read, naming its position
    std::size_t error_position = 0; // 1-based character position; 0 when ok
};

// The longest single note or rest the parser accepts; many dots could
// otherwise make a duration grow without bound.
constexpr double kMaxNoteSeconds = 60.0;

// Fraction of a note's duration that sounds: 1, 7/8 or 3/4.
double sounding_fraction(Articulation a);

// Frequency of a note of the equal-tempered scale: semitone 0 (C) to 11 (B)
// in octave 0 to 6, in whole hertz.
float note_frequency(int16_t octave, int16_t semitone);

// Resolves a macro text, letters in either case, blanks and semicolons
// anywhere between commands. Never throws: text it cannot read gives
// ok == false and an error naming the position.
MacroParse parse_music_macro(std::string_view text);
