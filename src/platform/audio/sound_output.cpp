#include "platform/audio/sound_output.h"

#ifdef XRD_HAVE_PORTAUDIO

#include <dlfcn.h>
#include <portaudio.h>

#include "platform/audio/playback_buffer.h"
#include "platform/audio/quiet_stderr.h"

namespace {

// PortAudio is loaded only when a tune is to be heard: linked in, it would
// bring the whole audio stack (ALSA, JACK, their C++ runtime) into every
// start of the program, and a machine without it could not run the program
// at all. The functions used, looked up in the library once.
struct PortAudioLibrary {
    void* handle = nullptr;
    decltype(&Pa_Initialize) initialize = nullptr;
    decltype(&Pa_Terminate) terminate = nullptr;
    decltype(&Pa_GetDefaultOutputDevice) default_output_device = nullptr;
    decltype(&Pa_GetDeviceInfo) device_info = nullptr;
    decltype(&Pa_OpenStream) open_stream = nullptr;
    decltype(&Pa_StartStream) start_stream = nullptr;
    decltype(&Pa_IsStreamActive) is_stream_active = nullptr;
    decltype(&Pa_IsStreamStopped) is_stream_stopped = nullptr;
    decltype(&Pa_AbortStream) abort_stream = nullptr;
    decltype(&Pa_CloseStream) close_stream = nullptr;
};

template <class F>
bool look_up(void* handle, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(handle, name));
    return f != nullptr;
}

// The library, or nullptr where it is not installed. It stays loaded until
// the process ends: PortAudio's threads may still be winding down.
const PortAudioLibrary* portaudio()
{
    static PortAudioLibrary lib;
    static bool tried = false;
    if (tried)
        return lib.handle ? &lib : nullptr;
    tried = true;
    void* h = dlopen("libportaudio.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return nullptr;
    PortAudioLibrary l;
    l.handle = h;
    const bool all = look_up(h, "Pa_Initialize", l.initialize) && look_up(h, "Pa_Terminate", l.terminate) &&
                     look_up(h, "Pa_GetDefaultOutputDevice", l.default_output_device) &&
                     look_up(h, "Pa_GetDeviceInfo", l.device_info) && look_up(h, "Pa_OpenStream", l.open_stream) &&
                     look_up(h, "Pa_StartStream", l.start_stream) &&
                     look_up(h, "Pa_IsStreamActive", l.is_stream_active) &&
                     look_up(h, "Pa_IsStreamStopped", l.is_stream_stopped) &&
                     look_up(h, "Pa_AbortStream", l.abort_stream) && look_up(h, "Pa_CloseStream", l.close_stream);
    if (!all) {
        dlclose(h);
        return nullptr;
    }
    lib = l;
    return &lib;
}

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
    explicit PortAudioOutput(const PortAudioLibrary& pa) : pa_(pa) {}
    PortAudioOutput(const PortAudioOutput&) = delete;
    PortAudioOutput& operator=(const PortAudioOutput&) = delete;

    ~PortAudioOutput() override
    {
        QuietStderr quiet;
        halt();
        close_stream();
        pa_.terminate();
    }

    bool open_stream(int rate)
    {
        const PaDeviceIndex device = pa_.default_output_device();
        if (device == paNoDevice)
            return false;
        const PaDeviceInfo* info = pa_.device_info(device);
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
        if (pa_.open_stream(&stream, nullptr, &out, rate, paFramesPerBufferUnspecified, paNoFlag, play_callback,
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
        return pa_.start_stream(stream_) == paNoError;
    }

    void stop() override
    {
        QuietStderr quiet;
        halt();
    }

    bool playing() const override { return stream_ != nullptr && pa_.is_stream_active(stream_) == 1; }

private:
    // A stream that finished by itself is still started until stopped, so
    // anything not yet stopped is aborted: that drops queued audio at once
    // and, once it returns, the callback no longer runs.
    void halt()
    {
        if (stream_ != nullptr && pa_.is_stream_stopped(stream_) == 0)
            pa_.abort_stream(stream_);
    }

    void close_stream()
    {
        if (stream_ != nullptr)
            pa_.close_stream(stream_);
        stream_ = nullptr;
        rate_ = 0;
    }

    const PortAudioLibrary& pa_;
    PaStream* stream_ = nullptr;
    int rate_ = 0;
    PlaybackBuffer buffer_;
};

}  // namespace

std::unique_ptr<SoundOutput> open_sound_output()
{
    QuietStderr quiet;
    const PortAudioLibrary* pa = portaudio();
    if (!pa)
        return nullptr;
    // A failed initialisation must not be matched by Pa_Terminate; once the
    // object exists, its destructor terminates.
    if (pa->initialize() != paNoError)
        return nullptr;
    auto output = std::make_unique<PortAudioOutput>(*pa);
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
