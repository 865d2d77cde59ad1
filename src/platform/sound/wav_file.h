// Writes samples as a WAV file: RIFF/WAVE, one fmt chunk (PCM, mono,
// 16 bits) and one data chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the file at path, creating or replacing it. Returns an empty text
// on success, otherwise what failed (creating, writing or closing) and why.
std::string write_wav_file(const std::string& path, const std::vector<int16_t>& samples, int rate);
