// The SDL ring's play position under the ways a sound server calls for data: the real
// SoundServer, song playback and SDL sound device, with SDL's clock and audio thread and the
// pump thread stood in for on a virtual clock. The audio callback fires on a chosen schedule
// (bursts, jitter, a late call, a device clock a little off), and the pump passes every 20.1 ms.
//
// What the device plays must be the ring's silence and then the song, sample for sample: the
// pump may neither refill the whole ring once the song has begun (about 93 ms of song skipped),
// nor hand out song more than a ring ahead of what the device has taken (a skip), nor fall so
// far behind that the device takes what has not been written yet (a repeat).
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "audio/sound_server.h"
#include "tests/audio/song_pattern.h"

int16_t SongBuffer[kSongLength];
int PlayPosition;

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kClockStartNs = 5 * kNsPerSecond;  // SDL's counter does not start at 0
constexpr uint64_t kPassNs = 20100000;                 // the pump's sleep and its pass
constexpr uint64_t kFirstCallbackNs = kNsPerMs;        // the audio thread's start after Play
constexpr int kPasses = 3000;                          // about a minute
constexpr int kMaxCallbackBytes = 65536;
constexpr SDL_AudioDeviceID kDeviceId = 7;

// How the sound server calls: groups of `burst` callbacks, one group every `burst` device
// periods (a period: the callback's samples at the stream's rate, times `clockScale`).
struct Pattern {
    const char* name;
    int burst = 1;
    double clockScale = 1.0;  // above 1: a device clock slower than ours
    double jitterMs = 0;      // each group early or late by up to this, at random
    double lateMs = 0;        // every `lateEvery`-th group this late, and the ones after it with it
    int lateEvery = 0;
};

// What a run saw; the whole-ring passes and how far ahead the pump was, from the pass after
// the one that began the song.
struct Outcome {
    bool ran;
    int passes;
    int callbacks;
    int callbackBytes;       // what the device asks for at a time
    int wholeRingPasses;     // passes that handed out all of the ring
    long maxAheadBytes;      // handed out beyond what the device had taken, at most
    long minAheadBytes;      // the same at least; below 0 the device took what was not written
    long songSamplesPlayed;
    long wrongSamples;       // played samples that were not the song's (or the ring's silence) at that place
    long firstWrongSample;   // index in the device's output, or -1
    bool everySleepWas20Ms;
};

// --- the stand-ins, all on the virtual clock (one thread: the pump runs inside the test)

Pattern gPattern;
Outcome* gOutcome;
uint64_t gNowNs = kClockStartNs;
SDL_AudioCallback gCallback;
void* gCallbackData;
int gCallbackBytes;
bool gDevicePaused = true;
uint64_t gDeviceStartNs;
long gGroup;         // the next group of callbacks
uint64_t gGroupDueNs;
uint64_t gPreviousGroupNs;
uint32_t gNoise = 12345;
double gDelayMs;  // of the schedule, from the late groups so far
LPTHREAD_START_ROUTINE gThreadStart;
LPVOID gThreadArgument;
SoundServer* gServer;

// Bytes handed out by the pump and taken by the device since the ring was made.
long gHanded;
long gTaken;
long gSongStart = -1;  // byte of the stream where the song's first sample lies
long gPassHanded;
bool gSongBeganBeforePass;
uint8_t gOutput[kMaxCallbackBytes];

double NextJitterUnit() {  // -1 .. 1
    gNoise = gNoise * 1664525u + 1013904223u;
    return static_cast<double>(gNoise >> 8) / static_cast<double>(1u << 23) - 1.0;
}

uint64_t NominalGroupNs(long group) {
    const double periodNs = static_cast<double>(gCallbackBytes / 2) * kNsPerSecond / 44100.0 * gPattern.clockScale;
    return gDeviceStartNs + kFirstCallbackNs + static_cast<uint64_t>(group * gPattern.burst * periodNs);
}

void ScheduleGroup(long group) {
    // A server that comes late carries on from there, rather than calling for what it missed.
    if (gPattern.lateEvery > 0 && group > 0 && group % gPattern.lateEvery == 0) gDelayMs += gPattern.lateMs;
    const double shiftMs = gDelayMs + gPattern.jitterMs * NextJitterUnit();
    const double due = static_cast<double>(NominalGroupNs(group)) + shiftMs * kNsPerMs;
    // Never before the group ahead of it, nor before the device started.
    const uint64_t earliest = std::max(gPreviousGroupNs, gDeviceStartNs);
    gGroupDueNs = std::max<uint64_t>(static_cast<uint64_t>(std::max(due, 0.0)), earliest);
}

void NoteAhead() {
    if (gSongStart < 0 || !gSongBeganBeforePass) return;
    const long ahead = gHanded - gTaken;
    gOutcome->maxAheadBytes = std::max(gOutcome->maxAheadBytes, ahead);
    gOutcome->minAheadBytes = std::min(gOutcome->minAheadBytes, ahead);
}

void CheckPlayed(int bytes) {
    for (int i = 0; i + 1 < bytes; i += 2) {
        const long at = gTaken + i;
        const int16_t played = static_cast<int16_t>(gOutput[i] | gOutput[i + 1] << 8);
        int16_t expected = 0;
        if (gSongStart >= 0 && at >= gSongStart) {
            expected = PatternSample(static_cast<uint32_t>((at - gSongStart) / 2));
            ++gOutcome->songSamplesPlayed;
        }
        if (played != expected && gOutcome->wrongSamples++ == 0) gOutcome->firstWrongSample = at / 2;
    }
}

void FireCallbacksUntil(uint64_t untilNs) {
    while (!gDevicePaused && gGroupDueNs <= untilNs) {
        gNowNs = std::max(gNowNs, gGroupDueNs);
        for (int k = 0; k < gPattern.burst; ++k) {
            gCallback(gCallbackData, gOutput, gCallbackBytes);
            CheckPlayed(gCallbackBytes);
            gTaken += gCallbackBytes;
            ++gOutcome->callbacks;
            NoteAhead();
        }
        gPreviousGroupNs = gGroupDueNs;
        ScheduleGroup(++gGroup);
    }
    gNowNs = std::max(gNowNs, untilNs);
}

// The fill function the server is given: the show's own, watched.
void WatchedFill(int16_t* samples, DWORD bytes) {
    const bool holding = StartupHoldCount != -1;
    FillSong(samples, bytes);
    if (holding && StartupHoldCount == -1) gSongStart = gHanded;
    gHanded += bytes;
    gPassHanded += bytes;
}

void EndPass() {
    NoteAhead();
    if (gSongBeganBeforePass && gPassHanded == static_cast<long>(kRingBytes)) ++gOutcome->wholeRingPasses;
    ++gOutcome->passes;
    gPassHanded = 0;
    gSongBeganBeforePass = gSongStart >= 0;
}

HWND__ gWindow;

int RunPattern() {
    for (int i = 0; i < kSongLength; ++i) SongBuffer[i] = PatternSample(static_cast<uint32_t>(i));
    PlayPosition = 0;
    gOutcome->minAheadBytes = kRingBytes;
    gOutcome->firstWrongSample = -1;
    gOutcome->everySleepWas20Ms = true;
    static SoundServer server(&gWindow);
    gServer = &server;
    if (!server.Start(WatchedFill) || gThreadStart == nullptr) return 2;
    gThreadStart(gThreadArgument);  // the pump thread's whole life, on the virtual clock
    gOutcome->ran = true;
    return 0;
}

}  // namespace

// --- SDL, as far as the sound device uses it

int SDL_InitSubSystem(Uint32) { return 0; }
void SDL_QuitSubSystem(Uint32) {}
const char* SDL_GetError(void) { return "none"; }
Uint64 SDL_GetPerformanceCounter(void) { return gNowNs; }
Uint64 SDL_GetPerformanceFrequency(void) { return kNsPerSecond; }

SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int) {
    if (iscapture != 0 || desired == nullptr || desired->callback == nullptr) return 0;
    gCallback = desired->callback;
    gCallbackData = desired->userdata;
    gCallbackBytes = desired->samples * desired->channels * 2;
    if (gCallbackBytes <= 0 || gCallbackBytes > kMaxCallbackBytes) return 0;
    if (gOutcome) gOutcome->callbackBytes = gCallbackBytes;
    if (obtained) *obtained = *desired;
    return kDeviceId;
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID device) {
    if (device != kDeviceId) return SDL_AUDIO_STOPPED;
    return gDevicePaused ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
}

// The callback runs inside the test's own calls, never beside the pump: nothing to lock out.
void SDL_LockAudioDevice(SDL_AudioDeviceID) {}
void SDL_UnlockAudioDevice(SDL_AudioDeviceID) {}
void SDL_CloseAudioDevice(SDL_AudioDeviceID device) {
    if (device == kDeviceId) gDevicePaused = true;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause) {
    if (device != kDeviceId) return;
    if (gDevicePaused && pause == 0) {
        gDeviceStartNs = gNowNs;
        gPreviousGroupNs = gNowNs;
        ScheduleGroup(gGroup = 0);
    }
    gDevicePaused = pause != 0;
}

// --- the pump thread's kernel calls

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD) {
    static int handle;
    gThreadStart = start;
    gThreadArgument = parameter;
    return &handle;
}

BOOL WINAPI SetThreadPriority(HANDLE, int) { return TRUE; }  // one thread here: no one to come before

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds != kPumpIntervalMs) gOutcome->everySleepWas20Ms = false;
    EndPass();
    if (gOutcome->passes == kPasses) gServer->RequestStop();  // the pass after this sees it
    FireCallbacksUntil(gNowNs + kPassNs);
}

namespace {

// Each pattern in a child process: the device's state is the process's, made once.
Outcome RunInChild(const Pattern& pattern) {
    void* shared = mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Outcome outcome{};
    if (shared == MAP_FAILED) return outcome;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        gPattern = pattern;
        gOutcome = static_cast<Outcome*>(shared);
        *gOutcome = Outcome{};
        _exit(RunPattern());
    }
    int status = 0;
    const bool exited =
        child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome = *static_cast<Outcome*>(shared);
    munmap(shared, sizeof(Outcome));
    if (!exited) outcome.ran = false;
    return outcome;
}

std::string Summary(const Outcome& o) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d callbacks, %d whole-ring passes, handed out %ld..%ld bytes ahead of the device, %ld of %ld "
                  "song samples wrong (first at %ld)",
                  o.callbacks, o.wholeRingPasses, o.minAheadBytes, o.maxAheadBytes, o.wrongSamples,
                  o.songSamplesPlayed, o.firstWrongSample);
    return text;
}

TEST(SdlRingPosition, EveryCallbackPatternPlaysTheSongWithoutSkipOrRepeat) {
    struct Case {
        Pattern pattern;
        // A server that takes the whole ring at once takes the last bytes of it before any pass
        // can have written them; a couple of ms of each such burst may be the ring's old content.
        long maxUnwrittenBytes;
    };
    const Case cases[] = {
        {{"one callback at a time", 1}, 0},
        {{"bursts of two", 2}, 0},
        {{"bursts of three", 3}, 0},
        {{"bursts of four: the whole ring", 4}, 176},
        {{"jitter of 6 ms", 1, 1.0, 6}, 0},
        {{"jitter of 12 ms", 1, 1.0, 12}, 0},
        {{"bursts of two, jitter of 6 ms", 2, 1.0, 6}, 0},
        {{"bursts of four, jitter of 6 ms", 4, 1.0, 6}, 176},
        {{"a call 40 ms late every 2 s", 1, 1.0, 0, 40, 86}, 0},
        {{"a call 400 ms late every 2 s", 1, 1.0, 0, 400, 86}, 0},
        {{"a device clock 0.5% fast", 1, 1 / 1.005}, 0},
        {{"a device clock 0.5% slow", 1, 1.005}, 0},
        {{"bursts of three, a device clock 0.5% fast", 3, 1 / 1.005}, 0},
    };
    for (const Case& c : cases) {
        const Outcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + Summary(o));
        ASSERT_TRUE(o.ran);
        EXPECT_EQ(o.passes, kPasses);
        EXPECT_TRUE(o.everySleepWas20Ms);
        // The song from the end of the hold on: about half a second of the ring's silence first.
        EXPECT_GT(o.songSamplesPlayed, static_cast<long>(o.callbacks) * o.callbackBytes / 2 - 44100 / 2);
        EXPECT_EQ(o.wholeRingPasses, 0);
        EXPECT_LE(o.maxAheadBytes, static_cast<long>(kRingBytes));
        EXPECT_GE(o.minAheadBytes, -c.maxUnwrittenBytes);
        const long bursts = o.callbacks / c.pattern.burst;
        EXPECT_LE(o.wrongSamples, bursts * c.maxUnwrittenBytes / 2);
    }
}

// PulseAudio's client library reads the latency to ask for from the environment when SDL opens
// its stream; SDL's own request (one callback's span) underruns on a busy machine.
TEST(SdlDevice, AsksPulseAudioForMoreLatencyThanACallbackUnlessTheUserChose) {
    struct Case {
        const char* userSetting;  // nullptr: none
        const char* expected;
    };
    const Case cases[] = {{nullptr, "60"}, {"250", "250"}};
    for (const Case& c : cases) {
        char* seen = static_cast<char*>(mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(seen, MAP_FAILED);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (c.userSetting) setenv("PULSE_LATENCY_MSEC", c.userSetting, 1);
            else unsetenv("PULSE_LATENCY_MSEC");
            LPDIRECTSOUND device = nullptr;
            if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) _exit(2);
            const char* value = std::getenv("PULSE_LATENCY_MSEC");
            std::snprintf(seen, 64, "%s", value ? value : "(unset)");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_STREQ(seen, c.expected) << (c.userSetting ? c.userSetting : "no setting of the user's");
        munmap(seen, 64);
    }
}

}  // namespace
