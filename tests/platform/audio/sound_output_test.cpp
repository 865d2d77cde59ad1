#include "platform/audio/sound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display/closing_tune.h"
#include "platform/audio/music_macro.h"
#include "platform/audio/playback_buffer.h"
#include "platform/audio/quiet_stderr.h"
#include "platform/audio/square_wave.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Sends file descriptor 2 into a temporary file until text() is called.
struct CapturedStderr {
    std::FILE* file = std::tmpfile();
    int saved = -1;

    CapturedStderr()
    {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(fileno(file), STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        restore();
        std::fclose(file);
    }
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file);
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            out += static_cast<char>(c);
        return out;
    }
};

std::vector<int16_t> closing_tune_samples()
{
    return render_square_wave(parse_music_macro(kClosingTune).tune.notes, kDefaultSampleRate);
}

TEST(PlaybackBuffer, DeliversSamplesThenSilenceAndSaysWhenTheLastIsOut)
{
    PlaybackBuffer b{{1, 2, 3, 4, 5}, 0};
    int16_t out[3] = {9, 9, 9};
    EXPECT_TRUE(fill_from_playback(b, out, 2));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 9);  // beyond the frames asked for: untouched
    EXPECT_FALSE(fill_from_playback(b, out, 3));
    EXPECT_EQ((std::vector<int16_t>(out, out + 3)), (std::vector<int16_t>{3, 4, 5}));
    EXPECT_FALSE(fill_from_playback(b, out, 3));
    EXPECT_EQ((std::vector<int16_t>(out, out + 3)), (std::vector<int16_t>{0, 0, 0}));

    PlaybackBuffer partial{{7, 8, 9}, 1};
    EXPECT_FALSE(fill_from_playback(partial, out, 3));
    EXPECT_EQ((std::vector<int16_t>(out, out + 3)), (std::vector<int16_t>{8, 9, 0}));

    PlaybackBuffer empty;
    out[0] = 9;
    EXPECT_FALSE(fill_from_playback(empty, out, 1));
    EXPECT_EQ(out[0], 0);
}

TEST(QuietStderr, HidesStandardErrorOnlyWhileItLives)
{
    CapturedStderr captured;
    {
        QuietStderr quiet;
        ASSERT_EQ(write(STDERR_FILENO, "hidden\n", 7), 7);
        std::fputs("hidden too\n", stderr);
    }
    std::fputs("shown\n", stderr);
    EXPECT_EQ(captured.text(), "shown\n");
}

// Whatever this machine has: opening says nothing on the terminal, and an
// output that opens can be started, stopped and destroyed while playing.
TEST(SoundOutput, OpensSilentlyAndStopsCleanly)
{
    CapturedStderr captured;
    std::unique_ptr<SoundOutput> out = open_sound_output();
    if (out) {
        EXPECT_TRUE(out->start(closing_tune_samples(), kDefaultSampleRate));
        out->stop();
        EXPECT_FALSE(out->playing());
        out->stop();
        out->start(closing_tune_samples(), kDefaultSampleRate);
        out.reset();
    }
    EXPECT_EQ(captured.text(), "");
#ifndef XRD_HAVE_PORTAUDIO
    EXPECT_EQ(out, nullptr);
#endif
}

#ifdef XRD_HAVE_PORTAUDIO
// In a child process whose ALSA default device is the null plugin, so the
// PortAudio path runs on any machine, sound card or not, and plays nothing
// aloud. The exit status names the first check that failed.
int play_on_null_device(const fs::path& home)
{
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    CapturedStderr captured;
    std::unique_ptr<SoundOutput> out = open_sound_output();
    if (!out)
        return 10;
    if (out->playing())
        return 11;
    if (!out->start(closing_tune_samples(), kDefaultSampleRate))
        return 12;
    // The null device takes samples as fast as they come: the callback
    // reaches the end of the tune and the stream finishes by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out->playing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (out->playing())
        return 13;
    // A finished stream starts again, also at another rate.
    if (!out->start(closing_tune_samples(), 22050))
        return 14;
    out->stop();
    if (out->playing())
        return 15;
    out->stop();
    if (!out->start(closing_tune_samples(), kDefaultSampleRate))
        return 16;
    out.reset();  // while the tune may still play
    if (!captured.text().empty())
        return 17;
    return 0;
}

TEST(SoundOutput, PlaysThroughPortAudioAndEndsCleanly)
{
    const TempFolder folder("xrdtrace-sound-home");
    const fs::path home = folder.path;
    std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(play_on_null_device(home));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
