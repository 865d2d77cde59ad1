// Writes samples as a WAV file: RIFF/WAVE, one fmt chunk (PCM, mono,
// 16 bits) and one data chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of the whole file; empty when the rate is not positive or the
// samples do not fit a WAV file.
std::string wav_file_bytes(const std::vector<int16_t>& samples, int rate);

// Writes the file at path, creating or replacing it. Returns an empty text
// on success, otherwise what failed (creating, writing or closing) and why.
std::string write_wav_file(const std::string& path, const std::vector<int16_t>& samples, int rate);
