// Renders resolved notes as a square wave: the sound of a PC speaker, as
// 16-bit mono samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/music_macro.h"

constexpr int kDefaultSampleRate = 44100;

// About a quarter of full scale: clearly audible without being harsh.
constexpr int16_t kSquareWaveAmplitude = 8192;

// Samples one note takes at the given rate: round(duration x rate).
std::size_t note_sample_count(const MusicNote& note, int rate);

// All notes one after another. Each note starts at phase 0 and stays phase
// continuous to its end; rests and the unsounded part of a note are silent.
// A rate of 0 or less gives no samples.
std::vector<int16_t> render_square_wave(const std::vector<MusicNote>& notes, int rate = kDefaultSampleRate);
