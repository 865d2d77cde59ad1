// The samples a stream is playing and how far it has got. The audio
// callback reads it while the stream runs; the controlling thread touches it
// only while the stream is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PlaybackBuffer {
    std::vector<int16_t> samples;
    std::size_t position = 0;  // next sample to play
};

// Fills out with the next frames, silence past the end. Returns true while
// samples remain after these, false once this fill delivered the last one.
bool fill_from_playback(PlaybackBuffer& buffer, int16_t* out, std::size_t frames);
