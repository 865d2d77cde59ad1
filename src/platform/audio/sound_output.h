// Plays samples in the background on the machine's default audio output,
// while the program goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Starts playing 16-bit mono samples at rate samples per second and
    // returns at once; anything still playing is cut off first. False when
    // nothing could be started.
    virtual bool start(std::vector<int16_t> samples, int rate) = 0;

    // Silences the output at once; harmless when nothing plays.
    virtual void stop() = 0;

    // True while samples of the last start remain to be heard.
    virtual bool playing() const = 0;
};

// The default output device, or nullptr when the program was built without
// audio support or no device opens. Writes nothing on the terminal.
// Destroying the output stops it and releases the device.
std::unique_ptr<SoundOutput> open_sound_output();
