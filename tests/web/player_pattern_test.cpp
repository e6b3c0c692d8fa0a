// The browser's ring player under the ways a browser renders: the real SoundServer, song
// playback and browser sound device, with the page's ring player (ring_player_stand_in.h), the
// page's context and the pump thread stood in for on a virtual clock. The player renders quanta
// of 128 samples in bunches (the browser renders several at once), with jitter, an audio thread
// that stalls, a context the browser suspends and resumes; the pump passes every 20.1 ms.
//
// What the player plays must be the ring's silence and then the song, sample for sample, except
// that after a stall the song resumes at most as far on as the stall lasted; a context suspended
// and resumed goes on where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/web_bridge.h"
#include "platform/win32/backend.h"
#include "tests/audio/pattern_run.h"
#include "tests/web/ring_player_stand_in.h"

WebBridge gWebBridge;

namespace {

constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kPassNs = 20100000;  // the pump's sleep and its pass
constexpr int kPasses = 3000;            // about a minute
constexpr int kQuantum = 128;            // samples the player renders at a time
constexpr double kQuantumMs = kQuantum / kPatternSamplesPerMs;
constexpr double kGraceMs = 100;  // how long a player that takes nothing is waited for
constexpr double kFaultAtMs = 10000;

// How the browser renders: `bunch` quanta at once, every `bunch` quanta's time.
struct Pattern {
    const char* name;
    int bunch = 4;
    double jitterMs = 0;   // each bunch early or late by up to this, at random
    double stallMs = 0;    // from kFaultAtMs on the audio thread renders nothing for this long
    double suspendMs = 0;  // from kFaultAtMs on the context is suspended for this long
    double noticeMs = 5;   // the page hears of a change of the context's state this much later
};

Pattern gPattern;
PatternRun* gRun;
uint64_t gNowNs = 7000000000;  // the page's clock does not start at 0
uint64_t gRenderStartNs;  // 0 until the ring plays
long gBunch;              // the next bunch
uint64_t gBunchDueNs;
uint32_t gNoise = 12345;

uint64_t Ns(double ms) { return static_cast<uint64_t>(ms * kNsPerMs); }

double NextJitterUnit() {  // -1 .. 1
    gNoise = gNoise * 1664525u + 1013904223u;
    return static_cast<double>(gNoise >> 8) / static_cast<double>(1u << 23) - 1.0;
}

uint64_t FaultStartNs() { return gRenderStartNs + Ns(kFaultAtMs); }
uint64_t FaultEndNs() { return FaultStartNs() + Ns(gPattern.stallMs + gPattern.suspendMs); }

// A stalled or suspended player carries on from where it comes back, rather than rendering what
// it missed: its bunches from the fault on come later by all of it.
void ScheduleBunch(long bunch) {
    const double due = static_cast<double>(bunch) * gPattern.bunch * kQuantumMs + gPattern.jitterMs * NextJitterUnit();
    gBunchDueNs = gRenderStartNs + Ns(std::max(due, 0.0));
    if (gBunchDueNs >= FaultStartNs()) gBunchDueNs += Ns(gPattern.stallMs + gPattern.suspendMs);
}

bool Suspended(uint64_t ns) {
    return gPattern.suspendMs > 0 && ns >= FaultStartNs() + Ns(gPattern.noticeMs) &&
           ns < FaultEndNs() + Ns(gPattern.noticeMs);
}

// The page's side up to `untilNs`: the player's bunches, and the context's state as the page
// tells it.
void RunPageUntil(uint64_t untilNs) {
    WebSound& sound = gWebBridge.sound;
    for (;;) {
        if (gRenderStartNs == 0 && sound.playing.load() != 0) {
            gRenderStartNs = gNowNs;
            ScheduleBunch(gBunch = 0);
        }
        if (gRenderStartNs == 0 || gBunchDueNs > untilNs) break;
        gNowNs = std::max(gNowNs, gBunchDueNs);
        sound.suspended.store(Suspended(gNowNs) ? 1 : 0);
        for (int k = 0; k < gPattern.bunch; ++k) {
            const std::vector<int16_t> taken = sound.playing.load() != 0 ? PlayRing(kQuantum)
                                                                         : std::vector<int16_t>(kQuantum, 0);
            gRun->Played(taken.data(), kQuantum);
        }
        ScheduleBunch(++gBunch);
    }
    gNowNs = std::max(gNowNs, untilNs);
    sound.suspended.store(Suspended(gNowNs) ? 1 : 0);
}

bool NearTheFault(uint64_t ns) {
    return gPattern.stallMs + gPattern.suspendMs > 0 && ns + Ns(200) >= FaultStartNs() && ns <= FaultEndNs() + Ns(500);
}

}  // namespace

// --- what the browser gives the show's threads, on the virtual clock

uint64_t BackendMonotonicNow() { return gNowNs / 100; }

void WebWaitWhileEqual(std::atomic<int32_t>& value, int32_t expected, int timeoutMs) {
    const uint64_t deadline = gNowNs + Ns(timeoutMs);
    while (value.load() == expected && gNowNs < deadline) RunPageUntil(std::min(deadline, gNowNs + Ns(1)));
}

void WebNotify(std::atomic<int32_t>&) {}

// --- the pump thread's sleep, in which the page plays its part

void WINAPI Sleep(DWORD milliseconds) {
    gRun->EndPass(milliseconds, gNowNs, !NearTheFault(gNowNs), Suspended(gNowNs));
    RunPageUntil(gNowNs + kPassNs);
}

namespace {

PatternOutcome RunInChild(const Pattern& pattern) {
    return RunPatternInChild([&](PatternOutcome* outcome) {
        gPattern = pattern;
        gWebBridge.sound.available.store(1);  // the page has its context running
        PatternRun run(outcome, kPasses);
        gRun = &run;
        return run.RunPump(gPattern.stallMs + gPattern.suspendMs + 1000, 50);
    });
}

TEST(WebPlayerPosition, EveryRenderingPatternPlaysTheSongWithoutSkipOrRepeat) {
    struct Case {
        Pattern pattern;
        bool steady;  // bunches no longer than a pass, about when due
    };
    const Case cases[] = {
        {{"one quantum at a time", 1}, true},
        {{"bunches of four (12 ms)", 4}, true},
        {{"bunches of eight (23 ms)", 8}, false},
        {{"bunches of sixteen (46 ms)", 16}, false},
        {{"bunches of four, jitter of 6 ms", 4, 6}, true},
        {{"bunches of eight, jitter of 12 ms", 8, 12}, false},
    };
    for (const Case& c : cases) {
        const PatternOutcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + DescribeOutcome(o));
        ExpectTheSongPlayedWhole(o, kPasses, kQuantum, kPassNs, c.steady);
    }
}

// The browser's audio thread stops rendering (busy, or starved) while the pump goes on: a pass or
// two is waited for; beyond the grace the position runs on at the stream's rate and the player
// resumes from it. And a context the browser suspends (a page in the background, a change of
// output device) holds the song and the pump: the song goes on where it was.
TEST(WebPlayerPosition, AStalledPlayerCostsAtMostTheStallsLengthAndASuspendedOneNothing) {
    struct Case {
        Pattern pattern;
        double skipMs;  // the song skipped on by about this, give or take a pass and a bunch
    };
    const auto stall = [](const char* name, double ms, int bunch = 4) {
        Pattern p{name, bunch};
        p.stallMs = ms;
        return Case{p, std::max(ms - kGraceMs, 0.0)};
    };
    const auto suspend = [](const char* name, double ms, double noticeMs = 5) {
        Pattern p{name, 4};
        p.suspendMs = ms;
        p.noticeMs = noticeMs;
        return Case{p, 0};
    };
    const Case cases[] = {
        stall("a stall of one pass", 20),
        stall("a stall of two passes", 45),
        stall("a stall of 0.5 s", 500),
        stall("a stall of 1 s", 1000),
        stall("a stall of 5 s", 5000),
        stall("a stall of 30 s", 30000),
        stall("bunches of sixteen, a stall of 1 s", 1000, 16),
        suspend("suspended for 1 s", 1000),
        suspend("suspended for 30 s", 30000),
        suspend("suspended for 1 s, the page told of it 60 ms late", 1000, 60),
    };
    for (const Case& c : cases) {
        const PatternOutcome o = RunInChild(c.pattern);
        SCOPED_TRACE(std::string(c.pattern.name) + ": " + DescribeOutcome(o));
        ExpectASkipOfAbout(o, c.pattern.stallMs + c.pattern.suspendMs, c.skipMs);
        if (c.pattern.suspendMs > 0) {
            EXPECT_EQ(o.passesInFault, 0) << "the pump is held while the context is suspended";
        }
    }
}

}  // namespace
