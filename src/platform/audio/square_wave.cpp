#include "platform/audio/square_wave.h"

#include <cmath>

std::size_t note_sample_count(const MusicNote& note, int rate)
{
    const double n = std::round(note.duration * rate);
    if (rate <= 0 || !std::isfinite(n) || n <= 0.0)
        return 0;
    return static_cast<std::size_t>(n);
}

// Sample i of a tone of frequency f at rate r:
//   +A while frac(i f / r) < 1/2, -A otherwise.
// The phase is computed from i each time, so it does not drift over a note.
std::vector<int16_t> render_square_wave(const std::vector<MusicNote>& notes, int rate)
{
    std::vector<int16_t> samples;
    if (rate <= 0)
        return samples;
    std::size_t total = 0;
    for (const MusicNote& note : notes)
        total += note_sample_count(note, rate);
    samples.reserve(total);

    for (const MusicNote& note : notes) {
        const std::size_t count = note_sample_count(note, rate);
        const std::size_t sounding =
            note.frequency > 0.0f
                ? static_cast<std::size_t>(std::round(static_cast<double>(count) * sounding_fraction(note.articulation)))
                : 0;
        const double cycles_per_sample = static_cast<double>(note.frequency) / rate;
        for (std::size_t i = 0; i < count; ++i) {
            int16_t value = 0;
            if (i < sounding) {
                const double phase = static_cast<double>(i) * cycles_per_sample;
                value = (phase - std::floor(phase)) < 0.5 ? kSquareWaveAmplitude
                                                          : static_cast<int16_t>(-kSquareWaveAmplitude);
            }
            samples.push_back(value);
        }
    }
    return samples;
}
