// The real passes against the plain ones of bench/baseline_passes.cpp: over a few hundred frames
// of a music-like run (time advancing, the history filling and its counter wrapping, an exit
// part-way) every pass must leave the same fields and frame, bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "bench/baseline_passes.h"
#include "state/shared_state.h"
#include "tests/visual/visual_state.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

constexpr double kFrameInterval = 1000.0 / 60.0;  // ms
constexpr int kSamplesPerFrame = 735;              // 44,100 Hz at 60 frames a second
constexpr double kExitDepthPerMs = -7.0 * 0.4;     // the exit's depth shift per ms since the request

// Everything a pass reads or writes besides the history and the time.
struct Surfaces {
    uint16_t glow[kFieldHeight][kFieldWidth];
    int16_t depth[kFieldHeight][kFieldWidth];
    uint32_t frame[kFrameHeight][kFrameWidth];
};

void Save(Surfaces& to) {
    std::memcpy(to.glow, GlowField, sizeof GlowField);
    std::memcpy(to.depth, DepthField, sizeof DepthField);
    std::memcpy(to.frame, FrameBuffer, sizeof FrameBuffer);
}

void Load(const Surfaces& from) {
    std::memcpy(GlowField, from.glow, sizeof GlowField);
    std::memcpy(DepthField, from.depth, sizeof DepthField);
    std::memcpy(FrameBuffer, from.frame, sizeof FrameBuffer);
}

// Where two states first differ, for the failure message; empty when they are the same.
std::string FirstDifference(const Surfaces& real, const Surfaces& plain) {
    if (std::memcmp(&real, &plain, sizeof real) == 0) return "";
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            if (real.glow[y][x] != plain.glow[y][x])
                return "glow at row " + std::to_string(y) + " column " + std::to_string(x) + ": " +
                       std::to_string(real.glow[y][x]) + " instead of " + std::to_string(plain.glow[y][x]);
            if (real.depth[y][x] != plain.depth[y][x])
                return "depth at row " + std::to_string(y) + " column " + std::to_string(x) + ": " +
                       std::to_string(real.depth[y][x]) + " instead of " + std::to_string(plain.depth[y][x]);
        }
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            if (real.frame[y][x] != plain.frame[y][x])
                return "pixel at row " + std::to_string(y) + " column " + std::to_string(x) + ": " +
                       std::to_string(real.frame[y][x]) + " instead of " + std::to_string(plain.frame[y][x]);
    return "the states differ";
}

// A tune with a beat, and now and then a stretch at full scale either way.
int16_t MusicSample(uint32_t n, TestNoise& noise) {
    const double seconds = n / 44100.0;
    if (static_cast<int>(seconds * 8.0) % 13 == 12) return (n / 64) % 2 == 0 ? 32767 : -32768;
    const double beat = std::fmod(seconds, 0.5) / 0.5;
    const double hiss = (static_cast<double>(noise.Next() >> 16) / 32768.0 - 1.0) * std::exp(-6.0 * beat);
    const double tone = 0.5 * std::sin(6.283185307179586 * 55.0 * seconds) + 0.3 * std::sin(6.283185307179586 * 330.0 * seconds);
    return static_cast<int16_t>(30000.0 * (0.75 * tone + 0.25 * hiss));
}

struct ShowRun {
    const char* name;
    uint32_t firstCounter;  // the history's write counter as the run begins
    double firstTime;       // ms
    int frames;
    int exitFrame;          // the frame the exit is requested in; past the end for none
    bool noisyFields;       // start from fields of random values over their whole range
};

void PrintTo(const ShowRun& run, std::ostream* os) { *os << run.name; }

class PlainPassesTest : public VisualTest, public ::testing::WithParamInterface<ShowRun> {};

TEST_P(PlainPassesTest, RealPassesLeaveWhatThePlainOnesLeave) {
    const ShowRun& run = GetParam();
    TestNoise noise{12345};
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) BackgroundImage[y][x] = static_cast<uint8_t>(noise.Next() >> 25);
    if (run.noisyFields)
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x) {
                GlowField[y][x] = static_cast<uint16_t>(noise.Next() >> 16);
                DepthField[y][x] = static_cast<int16_t>(noise.Next() >> 16);
            }
    SampleHistory.writeCounter.store(run.firstCounter);

    static Surfaces before;
    static Surfaces real;
    static Surfaces plain;
    // Each pass's plain version against every version of it the build has.
    struct Pass {
        const char* name;
        void (*plain)();
        PassVariants real;
    };
    const Pass passes[] = {{"HelixPass", BaselineHelixPass, HelixPassVariants()},
                           {"FieldDecay", BaselineFieldDecay, FieldDecayVariants()},
                           {"Composite", BaselineComposite, CompositeVariants()}};
    uint32_t played = 0;
    for (int frame = 0; frame < run.frames; ++frame) {
        for (int i = 0; i < kSamplesPerFrame; ++i, ++played) {
            const uint32_t counter = SampleHistory.writeCounter.load();
            SampleHistory.samples[counter % kHistoryLength].store(MusicSample(played, noise));
            SampleHistory.writeCounter.store(counter + 1);
        }
        ElapsedTime = run.firstTime + frame * kFrameInterval;
        ExitDepthOffset = frame < run.exitFrame ? 0.0 : kExitDepthPerMs * (frame - run.exitFrame) * kFrameInterval;

        for (const Pass& pass : passes) {
            Save(before);
            pass.plain();
            Save(plain);
            for (int v = 0; v < pass.real.count; ++v) {
                Load(before);
                pass.real.list[v].run();
                Save(real);
                const std::string difference = FirstDifference(real, plain);
                ASSERT_EQ(difference, "") << pass.name << " (" << pass.real.list[v].name << ") in frame " << frame
                                          << " (T = " << ElapsedTime << " ms)";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, PlainPassesTest,
    ::testing::Values(
        // From the first frame: the fly-in, arrival, then an exit that pushes the coil far back.
        ShowRun{"FromTheStart", 0u, 0.0, 240, 160, false},
        // Later in the song, the counter wrapping from 2^32 - 1 to 0 along the way.
        ShowRun{"CounterWraps", 0xFFFFFFFFu - 20000u, 95000.0, 60, 1000, false},
        // Fields full of extremes: every sum, carry and clamp at its limits.
        ShowRun{"NoisyFields", 77u, 2500.0, 30, 15, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
