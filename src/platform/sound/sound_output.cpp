#include "platform/sound/sound_output.h"

#ifdef XRD_HAVE_PORTAUDIO

#include <portaudio.h>

#include "platform/sound/playback_buffer.h"
#include "platform/sound/quiet_stderr.h"

namespace {

// The rate the stream is opened with up front, to learn whether a device
// works at all; start reopens it when the samples come at another rate.
constexpr int kOpeningRate = 44100;

int play_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* user)
{
    auto* buffer = static_cast<PlaybackBuffer*>(user);
    // paComplete still plays this last buffer, then the stream goes inactive.
    return fill_from_playback(*buffer, static_cast<int16_t*>(output), frames) ? paContinue : paComplete;
}

// A callback stream on the default output device: the callback runs on
// PortAudio's thread and only reads the buffer, so nothing blocks the caller.
class PortAudioOutput final : public SoundOutput {
public:
    PortAudioOutput() = default;
    PortAudioOutput(const PortAudioOutput&) = delete;
    PortAudioOutput& operator=(const PortAudioOutput&) = delete;

    ~PortAudioOutput() override
    {
        QuietStderr quiet;
        halt();
        close_stream();
        Pa_Terminate();
    }

    bool open_stream(int rate)
    {
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        if (device == paNoDevice)
            return false;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr)
            return false;
        PaStreamParameters out{};
        out.device = device;
        out.channelCount = 1;
        out.sampleFormat = paInt16;
        // Background music: a generous latency costs nothing and avoids underruns.
        out.suggestedLatency = info->defaultHighOutputLatency;
        out.hostApiSpecificStreamInfo = nullptr;
        PaStream* stream = nullptr;
        if (Pa_OpenStream(&stream, nullptr, &out, rate, paFramesPerBufferUnspecified, paNoFlag, play_callback,
                          &buffer_) != paNoError)
            return false;
        stream_ = stream;
        rate_ = rate;
        return true;
    }

    bool start(std::vector<int16_t> samples, int rate) override
    {
        QuietStderr quiet;
        halt();
        if (samples.empty() || rate <= 0)
            return false;
        if (stream_ == nullptr || rate != rate_) {
            close_stream();
            if (!open_stream(rate))
                return false;
        }
        buffer_.samples = std::move(samples);
        buffer_.position = 0;
        return Pa_StartStream(stream_) == paNoError;
    }

    void stop() override
    {
        QuietStderr quiet;
        halt();
    }

    bool playing() const override { return stream_ != nullptr && Pa_IsStreamActive(stream_) == 1; }

private:
    // A stream that finished by itself is still started until stopped, so
    // anything not yet stopped is aborted: that drops queued audio at once
    // and, once it returns, the callback no longer runs.
    void halt()
    {
        if (stream_ != nullptr && Pa_IsStreamStopped(stream_) == 0)
            Pa_AbortStream(stream_);
    }

    void close_stream()
    {
        if (stream_ != nullptr)
            Pa_CloseStream(stream_);
        stream_ = nullptr;
        rate_ = 0;
    }

    PaStream* stream_ = nullptr;
    int rate_ = 0;
    PlaybackBuffer buffer_;
};

}  // namespace

std::unique_ptr<SoundOutput> open_sound_output()
{
    QuietStderr quiet;
    // A failed initialisation must not be matched by Pa_Terminate; once the
    // object exists, its destructor terminates.
    if (Pa_Initialize() != paNoError)
        return nullptr;
    auto output = std::make_unique<PortAudioOutput>();
    if (!output->open_stream(kOpeningRate))
        return nullptr;
    return output;
}

#else

std::unique_ptr<SoundOutput> open_sound_output()
{
    return nullptr;
}

#endif
