// The SDL ring's play position under the ways a sound server calls for data: the real
// SoundServer, song playback and SDL sound device, with SDL's clock and audio thread and the
// pump thread stood in for on a virtual clock. The audio callback fires on a chosen schedule
// (bursts, jitter, late calls, a device clock a little off, a stall), and the pump passes every
// 20.1 ms (one pass may come late).
//
// What the device plays must be the ring's silence and then the song, sample for sample, except
// that a stalled callback resumes the song at most as far on as the stall lasted: the pump may
// neither refill the whole ring once the song has begun (about 93 ms of song skipped), nor hand
// out song more than a ring ahead of what the device has played (a skip); and where the device
// takes what has not been written yet, it plays silence and takes it once written (never the
// ring's old content, a repeat), so the song goes on where it was.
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

#include "tests/audio/pattern_run.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kClockStartNs = 5 * kNsPerSecond;  // SDL's counter does not start at 0
constexpr uint64_t kPassNs = 20100000;                 // the pump's sleep and its pass
constexpr uint64_t kFirstCallbackNs = kNsPerMs;        // the audio thread's start after Play
constexpr int kPasses = 3000;                          // about a minute
constexpr int kMaxCallbackBytes = 65536;
constexpr SDL_AudioDeviceID kDeviceId = 7;
constexpr int kDeviceSamples = 1024;  // what the device asks for at a time
constexpr double kSamplesPerMs = kPatternSamplesPerMs;
// How long the device waits for a late callback before its position runs on without it.
constexpr double kGraceMs = 100;

// How the sound server calls: groups of `burst` callbacks, one group every `burst` device
// periods (a period: the callback's samples at the stream's rate, times `clockScale`).
struct Pattern {
    const char* name;
    int burst = 1;
    double clockScale = 1.0;  // above 1: a device clock slower than ours
    double jitterMs = 0;      // each group early or late by up to this, at random
    double lateMs = 0;        // every `lateEvery`-th group this late, and the ones after it with it
    int lateEvery = 0;
    double stallAtMs = 0;     // the first group due from then on comes `stallMs` late, and the rest with it
    double stallMs = 0;
    double pumpLateAtMs = 0;  // the first pump pass from then on comes `pumpLateMs` late
    double pumpLateMs = 0;
    // The process stopped (SIGSTOP, a debugger) from then on for `stopMs`: the first pump pass and
    // the first group due from then on both come that late (the groups `stopCallbacksLaterMs`
    // more: after the pump, or before it where negative), and the rest with them.
    double stopAtMs = 0;
    double stopMs = 0;
    double stopCallbacksLaterMs = 0;
    int stopRefill = 0;  // callbacks the first group after the stop takes at once (0: as the others)
    double maxWrongMs = 93;   // the longest stretch that may not be the song, to look past
};

// --- the stand-ins, all on the virtual clock (one thread: the pump runs inside the test)

Pattern gPattern;
PatternRun* gRun;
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
bool gStalled;    // the stall has come
bool gPumpWasLate;
bool gCallbacksStopped;  // the stop has come, for the callbacks
bool gPumpStopped;       // and for the pump
bool gRefilled;          // the first group after it has come

uint8_t gOutput[kMaxCallbackBytes];
int16_t gSamples[kMaxCallbackBytes / 2];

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
    if (gPattern.stallMs > 0 && !gStalled &&
        NominalGroupNs(group) >= gDeviceStartNs + static_cast<uint64_t>(gPattern.stallAtMs * kNsPerMs)) {
        gStalled = true;
        gDelayMs += gPattern.stallMs;
    }
    if (gPattern.stopMs > 0 && !gCallbacksStopped &&
        NominalGroupNs(group) + static_cast<uint64_t>(gDelayMs * kNsPerMs) >=
            gDeviceStartNs + static_cast<uint64_t>(gPattern.stopAtMs * kNsPerMs)) {
        gCallbacksStopped = true;
        gDelayMs += gPattern.stopMs + gPattern.stopCallbacksLaterMs;
    }
    const double shiftMs = gDelayMs + gPattern.jitterMs * NextJitterUnit();
    const double due = static_cast<double>(NominalGroupNs(group)) + shiftMs * kNsPerMs;
    // Never before the group ahead of it, nor before the device started.
    const uint64_t earliest = std::max(gPreviousGroupNs, gDeviceStartNs);
    gGroupDueNs = std::max<uint64_t>(static_cast<uint64_t>(std::max(due, 0.0)), earliest);
}

void FireCallbacksUntil(uint64_t untilNs) {
    while (!gDevicePaused && gGroupDueNs <= untilNs) {
        gNowNs = std::max(gNowNs, gGroupDueNs);
        const bool refill = gPattern.stopRefill > 0 && gCallbacksStopped && !gRefilled;
        gRefilled = gRefilled || refill;
        for (int k = 0; k < (refill ? gPattern.stopRefill : gPattern.burst); ++k) {
            gCallback(gCallbackData, gOutput, gCallbackBytes);
            for (int i = 0; i + 1 < gCallbackBytes; i += 2)
                gSamples[i / 2] = static_cast<int16_t>(gOutput[i] | gOutput[i + 1] << 8);
            gRun->Played(gSamples, gCallbackBytes / 2);
        }
        gPreviousGroupNs = gGroupDueNs;
        ScheduleGroup(++gGroup);
    }
    gNowNs = std::max(gNowNs, untilNs);
}

bool NearTheStall(uint64_t ns) {
    const auto ms = [](double v) { return static_cast<uint64_t>(v * kNsPerMs); };
    if (gPattern.stopMs > 0)
        return ns + ms(200) >= gDeviceStartNs + ms(gPattern.stopAtMs) &&
               ns <= gDeviceStartNs + ms(gPattern.stopAtMs + gPattern.stopMs + 500);
    const uint64_t from = gDeviceStartNs + ms(std::min(gPattern.stallAtMs, gPattern.pumpLateAtMs)) - ms(200);
    const uint64_t to = gDeviceStartNs + ms(std::max(gPattern.stallAtMs + gPattern.stallMs,
                                                     gPattern.pumpLateAtMs + gPattern.pumpLateMs)) + ms(500);
    return (gPattern.stallMs > 0 || gPattern.pumpLateMs > 0) && ns >= from && ns <= to;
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

// --- the pump thread's sleep, in which the stand-ins play their part

void WINAPI Sleep(DWORD milliseconds) {
    gRun->EndPass(milliseconds, gNowNs, !NearTheStall(gNowNs));
    uint64_t sleptNs = kPassNs;
    if (gPattern.pumpLateMs > 0 && !gPumpWasLate &&
        gNowNs >= gDeviceStartNs + static_cast<uint64_t>(gPattern.pumpLateAtMs * kNsPerMs)) {
        gPumpWasLate = true;
        sleptNs += static_cast<uint64_t>(gPattern.pumpLateMs * kNsPerMs);
    }
    if (gPattern.stopMs > 0 && !gPumpStopped &&
        gNowNs + sleptNs >= gDeviceStartNs + static_cast<uint64_t>(gPattern.stopAtMs * kNsPerMs)) {
        gPumpStopped = true;
        sleptNs += static_cast<uint64_t>(gPattern.stopMs * kNsPerMs);
    }
    FireCallbacksUntil(gNowNs + sleptNs);
}

namespace {

PatternOutcome RunInChild(const Pattern& pattern) {
    return RunPatternInChild([&](PatternOutcome* outcome) {
        gPattern = pattern;
        PatternRun run(outcome, kPasses);
        gRun = &run;
        return run.RunPump(gPattern.stallMs + gPattern.lateMs + gPattern.stopMs + 1000, gPattern.maxWrongMs);
    });
}

TEST(SdlRingPosition, EveryCallbackPatternPlaysTheSongWithoutSkipOrRepeat) {
    struct Case {
        Pattern pattern;
        // A server that takes the whole ring at once takes the last bytes of it before any pass
        // can have written them: a couple of ms of each such burst are silence, waited in.
        long maxUnwrittenBytes;
        bool steady;  // one callback at a time, about when due
    };
    const Case cases[] = {
        {{"one callback at a time", 1}, 0, true},
        {{"bursts of two", 2}, 0, false},
        {{"bursts of three", 3}, 0, false},
        {{"bursts of four: the whole ring", 4}, 176, false},
        {{"jitter of 6 ms", 1, 1.0, 6}, 0, true},
        {{"jitter of 12 ms", 1, 1.0, 12}, 0, true},
        {{"bursts of two, jitter of 6 ms", 2, 1.0, 6}, 0, false},
        {{"bursts of four, jitter of 6 ms", 4, 1.0, 6}, 176, false},
        {{"a call 40 ms late every 2 s", 1, 1.0, 0, 40, 86}, 0, false},
        {{"a device clock 0.5% fast", 1, 1 / 1.005}, 0, true},
        {{"a device clock 0.5% slow", 1, 1.005}, 0, true},
        {{"bursts of three, a device clock 0.5% fast", 3, 1 / 1.005}, 0, false},
    };
    for (const Case& c : cases) {
        const PatternOutcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + DescribeOutcome(o));
        ExpectTheSongPlayedWhole(o, kPasses, kDeviceSamples, kPassNs, c.steady);
        const long bursts = o.takes / c.pattern.burst;
        EXPECT_LE(o.silence, bursts * c.maxUnwrittenBytes / 2);
    }
}

// A callback that stops coming (a sound server stalled, a sink being switched) while the pump
// goes on: the device is waited for a while, then its position runs on at the stream's rate, and
// the callback resumes from there, as a sound card's stream does. What it missed is lost to
// silence, and no more: the song resumes at most as far on as the stall lasted.
TEST(SdlRingPosition, AStalledCallbackCostsAtMostTheStallsLengthOfSong) {
    struct Case {
        Pattern pattern;
        double stallMs;  // how long the device took nothing beyond its period
    };
    const auto stall = [](const char* name, double ms, int burst = 1, double jitter = 0) {
        Pattern p{name, burst, 1.0, jitter};
        p.stallAtMs = 10000;
        p.stallMs = ms;
        return Case{p, ms};
    };
    const Case cases[] = {
        stall("a stall of one pass", 20),
        stall("a stall of two passes", 45),
        stall("a stall of 0.5 s", 500),
        stall("a stall of 1 s", 1000),
        stall("a stall of 5 s", 5000),
        stall("a stall of 30 s", 30000),
        stall("bursts of two, a stall of 1 s", 1000, 2),
        stall("jitter of 6 ms, a stall of 1 s", 1000, 1, 6),
        {{"a call 400 ms late every 2 s", 1, 1.0, 0, 400, 86}, 400},
    };
    for (const Case& c : cases) {
        const PatternOutcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + DescribeOutcome(o));
        EXPECT_EQ(o.passes, kPasses);
        // A short stall is waited for; beyond the grace the position ran on with the time.
        ExpectASkipOfAbout(o, c.stallMs, c.stallMs - kGraceMs);
    }
}

// A pass that comes late (the pump thread starved) finds the device gone more than a ring on,
// which it cannot tell from a short move: the position moves less than a ring a pass. What the
// device found not yet written meanwhile it waited for in silence (never the ring played round
// again), and the song then goes on where it was. And
// with regular callbacks the position runs at the stream's rate: no pass hands out much more
// than its own length of the stream.
TEST(SdlRingPosition, APumpPassLateByMoreThanARingLosesOnlyWhatThePumpMissed) {
    struct Case {
        Pattern pattern;
        double lateMs;
    };
    const auto late = [](const char* name, double ms, int burst = 1) {
        Pattern p{name, burst};
        p.pumpLateAtMs = 10000;
        p.pumpLateMs = ms;
        p.maxWrongMs = ms + 200;
        return Case{p, ms};
    };
    const Case cases[] = {late("a pass 50 ms late", 50), late("a pass 120 ms late", 120),
                          late("a pass 300 ms late", 300), late("bursts of two, a pass 120 ms late", 120, 2)};
    const double ringMs = 1000.0 * kRingBytes / 88200;
    const double passMs = static_cast<double>(kPassNs) / kNsPerMs;
    for (const Case& c : cases) {
        const PatternOutcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + DescribeOutcome(o));
        ExpectTheSongFollowed(o);
        EXPECT_EQ(o.skipped, 0);
        EXPECT_LE(o.breaks, 1);
        EXPECT_EQ(o.wrongSamples, 0) << "the ring played round again";
        EXPECT_GE(o.minAheadBytes, 0) << "the device took what had not been written";
        // At most what the device played while no pass came; and some of it for sure once the
        // gap was longer than the ring and the most the position trails what was taken.
        const double gapMs = c.lateMs + passMs;
        EXPECT_LE(o.silence, static_cast<long>(gapMs * kSamplesPerMs));
        if (gapMs > ringMs * 3 / 2) {
            EXPECT_GT(o.silence, 0) << "the device waited for what the pump had not written";
        }
        if (c.pattern.burst == 1) ExpectPassesAtTheStreamsRate(o, kPassNs);
    }
}

// A stopped process (SIGSTOP and SIGCONT, a debugger) is a stalled player and a stalled pump at
// once: neither took nor wrote anything meanwhile, so the song goes on from where it was, as if
// the stop had not been, whichever of the two comes back first: no replay, no later skip.
TEST(SdlRingPosition, AStoppedProcessGoesOnWhereItWas) {
    struct Case {
        Pattern pattern;
        long maxSilenceBytes;  // what may be silence: a whole ring taken at once takes some unwritten
    };
    const auto stopped = [](const char* name, double ms, double callbacksLaterMs = 0, int burst = 1,
                            double jitter = 0) {
        Pattern p{name, burst, 1.0, jitter};
        p.stopAtMs = 10000;
        p.stopMs = ms;
        p.stopCallbacksLaterMs = callbacksLaterMs;
        return Case{p, 0};
    };
    // Back, the device takes the whole ring at once, as a sound server run dry does: what the
    // pump had not yet written is waited for, less than the ring.
    const auto refilled = [&](const char* name, double ms, double callbacksLaterMs) {
        Case c = stopped(name, ms, callbacksLaterMs);
        c.pattern.stopRefill = 4;
        c.maxSilenceBytes = kRingBytes;
        return c;
    };
    const Case cases[] = {
        stopped("stopped 1 s", 1000),
        stopped("stopped 5 s", 5000),
        stopped("stopped 1 s, the callbacks back 15 ms before the pump", 1000, -15),
        stopped("stopped 5 s, the callbacks back 30 ms after the pump", 5000, 30),
        stopped("stopped 0.6 s", 600),
        stopped("bursts of two, stopped 1 s", 1000, 0, 2),
        refilled("stopped 1 s, the device back first with a whole ring", 1000, -15),
        refilled("stopped 1 s, the pump back first, then the device with a whole ring", 1000, 15),
        stopped("jitter of 6 ms, stopped 1 s", 1000, 0, 1, 6),
    };
    for (const Case& c : cases) {
        const PatternOutcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + DescribeOutcome(o));
        ExpectTheSongFollowed(o);
        EXPECT_EQ(o.passes, kPasses);
        EXPECT_EQ(o.skipped, 0) << "the song went on further than where it was";
        EXPECT_EQ(o.wrongSamples, 0) << "a repeat, or the ring's old content";
        EXPECT_GE(o.minAheadBytes, 0) << "the device took what had not been written";
        EXPECT_LE(o.silence, c.maxSilenceBytes / 2) << "waited longer than what was not written";
        if (c.maxSilenceBytes == 0) {
            EXPECT_EQ(o.breaks, 0) << "the song did not go on as it was";
        }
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
