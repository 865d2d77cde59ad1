/*
 * Copies what is left, pads with zeros and advances the position by the copied count alone.
 */
#include "platform/audio/playback_buffer.h"

#include <algorithm>

bool fill_from_playback(PlaybackBuffer& buffer, int16_t* out, std::size_t frames)
{
    // Clamping the position keeps the unsigned subtraction from wrapping if it lies past the end.
    const std::size_t left = buffer.samples.size() - std::min(buffer.position, buffer.samples.size());
    const std::size_t take = std::min(left, frames);
    const auto from = buffer.samples.begin() + static_cast<std::ptrdiff_t>(buffer.samples.size() - left);
    std::copy(from, from + static_cast<std::ptrdiff_t>(take), out);
    std::fill(out + take, out + frames, int16_t{0});
    buffer.position += take;
    return buffer.position < buffer.samples.size();
}
