// The song through SDL's audio for real: the disk driver writes what the device played to a
// file, which must be the ring's silence, then the song from its first sample on, sample for
// sample, then the fade. Each run is a child process: SDL's audio state is the process's.
//
// The pump thread is created through CreateThread and sleeps through Sleep; here, without the
// rest of our own layer, those two come from the standard library.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "audio/sound_server.h"
#include "tests/audio/song_pattern.h"

int16_t SongBuffer[kSongLength];
int PlayPosition;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD) {
    static int handle;
    std::thread(start, parameter).detach();
    return &handle;
}

void WINAPI Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

BOOL WINAPI SetThreadPriority(HANDLE, int) { return FALSE; }  // the pump keeps its level here

// Under ThreadSanitizer a race ends the child at once, so the test fails on it.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }

namespace {

constexpr int kSampleRate = 44100;
constexpr int kSongSeconds = 4;       // of the pattern laid into the song
constexpr int kPlayMs = 1500;         // at full volume, from the start
constexpr int kFadeMs = 500;          // from 1 to 0, as the show's exit takes
constexpr int kSilenceMs = 400;       // after the fade
constexpr int kBlock = kSampleRate / 100;  // 10 ms

HWND__ gWindow;  // SDL's audio needs no window; the device only wants a handle

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// In the child: plays the pattern song, fades it, and closes the device so the file is complete.
int PlayAndFade() {
    for (int i = 0; i < kSongSeconds * kSampleRate; ++i) SongBuffer[i] = PatternSample(i);
    PlayPosition = 0;
    Volume.store(1.0);
    static SoundServer server(&gWindow);
    if (!server.Start(FillSong)) return 2;
    SleepMs(kPlayMs);
    const auto fadeStart = std::chrono::steady_clock::now();
    for (;;) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fadeStart).count();
        const double volume = 1.0 - ms / kFadeMs;
        Volume.store(volume > 0 ? volume : 0);
        if (volume <= 0) break;
        SleepMs(1);
    }
    SleepMs(kSilenceMs);
    server.RequestStop();
    while (server.IsRunning()) SleepMs(1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

int StartOnly() {
    SoundServer server(&gWindow);
    return server.Start(FillSong) ? 0 : 3;
}

int RunInChild(int (*body)()) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::vector<int16_t> ReadCapture(const std::string& path) {
    std::vector<int16_t> samples;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        int16_t buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, sizeof buffer[0], std::size(buffer), file)) > 0)
            samples.insert(samples.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return samples;
}

TEST(SdlSoundDevice, PlaysTheSongSampleForSampleAfterTheHoldAndFadesIt) {
    const std::string capture = testing::TempDir() + "quorvanelt_capture_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");  // paced like a real device; free-running would outrun the pump
    ASSERT_EQ(RunInChild(PlayAndFade), 0);
    const std::vector<int16_t> played = ReadCapture(capture);
    std::remove(capture.c_str());
    const long total = static_cast<long>(played.size());
    ASSERT_GT(total, (kPlayMs + kFadeMs) * kSampleRate / 1000);

    // The hold: the first pass covers the whole ring and leaves it silent, so a full ring of
    // silence is played before the song.
    const long start = std::find_if(played.begin(), played.end(), [](int16_t s) { return s != 0; }) - played.begin();
    ASSERT_LT(start, total);
    EXPECT_GE(start, static_cast<long>(kRingBytes / 2));

    // The song from its first sample, sample for sample, until the fade begins.
    long exact = 0;
    while (start + exact < total && played[start + exact] == PatternSample(static_cast<uint32_t>(exact))) ++exact;
    EXPECT_GT(exact, kSampleRate / 2) << "the song was not played as it is";

    // The fade: each sample is the song's own, scaled by a gain that only falls, down to silence.
    double previousGain = 1.0;
    bool partial = false;
    long silentFrom = -1;
    for (long block = start + exact; block + kBlock <= total; block += kBlock) {
        double song = 0;
        double out = 0;
        for (long j = block; j < block + kBlock; ++j) {
            const int s = PatternSample(static_cast<uint32_t>(j - start));
            const int c = played[j];
            ASSERT_LE(std::abs(c), std::abs(s)) << "at " << j;
            ASSERT_TRUE(c == 0 || (c > 0) == (s > 0)) << "at " << j;
            song += std::abs(s);
            out += std::abs(c);
        }
        const double gain = out / song;
        EXPECT_LE(gain, previousGain + 0.01) << "the volume rose at " << block;
        previousGain = gain;
        partial |= gain > 0.05 && gain < 0.95;
        if (gain == 0 && silentFrom < 0) silentFrom = block;
        if (gain > 0) silentFrom = -1;
    }
    EXPECT_TRUE(partial) << "the music stopped without fading";
    ASSERT_GE(silentFrom, 0) << "the music never fell silent";
    EXPECT_GE(total - silentFrom, static_cast<long>(kSilenceMs / 2) * kSampleRate / 1000);
}

TEST(SdlSoundDevice, NoSoundDeviceMeansTheSoundServerDoesNotStart) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(RunInChild(StartOnly), 3);
}

}  // namespace
